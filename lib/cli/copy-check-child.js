'use strict';
// The child of copy-check.js: its standard input is { salt, content,
// passphrase }; it writes the copy into its own storage root, opens it as
// every command opens a database, and answers { entries } or { code, message }.
const bridge = require('../async');
const vault = require('../vault');

async function check({ salt, content, passphrase }) {
  await bridge.createDbFromRemote('/copy', salt, content);
  const copy = await vault.open('/copy', passphrase);
  try {
    return { entries: (await copy.list()).length };
  } finally {
    copy.lock();
  }
}

const chunks = [];
process.stdin.on('data', (chunk) => chunks.push(chunk));
process.stdin.on('end', () => {
  check(JSON.parse(Buffer.concat(chunks).toString('utf8')))
    .catch((error) => ({ code: error.code || 'internal_error', message: error.message }))
    .then((answer) => process.stdout.write(JSON.stringify(answer)));
});
