'use strict';
// The child of copy-check.js: its standard input is { salt, content,
// passphrase }; it answers { entries } or { code, message } on standard output.
const bridge = require('../index');

const chunks = [];
process.stdin.on('data', (chunk) => chunks.push(chunk));
process.stdin.on('end', () => {
  const { salt, content, passphrase } = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  let answer;
  try {
    bridge.createDbFromRemote('/copy', salt, content);
    const result = JSON.parse(bridge.fetchEntries('/copy', passphrase));
    if (result === null) answer = { code: 'database_load_error' };
    else if (result.status === 'success') answer = { entries: result.data.length };
    else answer = { code: 'wrong_passphrase' };
  } catch (error) {
    answer = { code: error.code || 'internal_error', message: error.message };
  }
  process.stdout.write(JSON.stringify(answer));
});
