'use strict';
// One device's step in the git sync test, in a process of its own so that
// devices run at once: argv is the step (create, join, sync, entries), the
// database name, the passphrase (a test's), the working tree, and for sync
// an entry to add or edit first (JSON, or "-" for none).
const { create, open, joinFolder } = require('../../../lib/vault');
const { pull } = require('../../../lib/sync-git');

async function main([step, name, passphrase, tree, change]) {
  let vault;
  let report = null;
  if (step === 'create') {
    vault = await create(name, passphrase);
    report = await vault.syncGit(tree);
  } else if (step === 'join') {
    await pull(tree);
    vault = (await joinFolder(name, passphrase, tree)).vault;
    report = await vault.syncGit(tree);
  } else {
    vault = await open(name, passphrase);
  }
  if (step === 'sync') {
    if (change !== '-') {
      const entry = JSON.parse(change);
      if ((await vault.get(entry.name)) === null) await vault.add(entry);
      else await vault.edit(entry.name, { password: entry.password });
    }
    report = await vault.syncGit(tree);
  }
  if (step === 'entries') {
    report = await vault.getMany(await vault.list());
  }
  process.stdout.write(JSON.stringify(report));
  vault.lock();
}

main(process.argv.slice(2)).catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
