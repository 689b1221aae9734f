'use strict';
// One folder sync in a process of its own, which a test may SIGKILL midway:
// argv is name, passphrase (a test's), folder. Says "opened" once the key is derived.
const { open } = require('../../../lib/vault');

async function main([name, passphrase, folder]) {
  const vault = await open(name, passphrase);
  process.stdout.write('opened\n');
  const report = await vault.syncFolder(folder);
  process.stdout.write(`${JSON.stringify(report)}\n`);
}

main(process.argv.slice(2)).catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
