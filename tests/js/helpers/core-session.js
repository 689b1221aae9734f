'use strict';
// core-session.js <seed>: calls both modules with the secrets of the seed,
// prints "ready" and waits to be dumped and killed.
const bridge = require('../../..');
const bridgeAsync = require('../../../lib/async');
const { coreSecrets } = require('./core-secrets');

const { names, secrets } = coreSecrets(Number(process.argv[2]));

const entry = (password, notes) => JSON.stringify({ entry_name: 'mail', username: 'me', password, notes });

async function session() {
  const sync = [bridge, names.syncDb, names.syncData, 'sync'];
  const other = [bridgeAsync, names.asyncDb, names.asyncData, 'async'];
  for (const [module, database, data, side] of [sync, other]) {
    const passphrase = secrets[`${side}Passphrase`];
    await module.createDB(database, passphrase);
    await module.createEntry(database, passphrase, entry(secrets[`${side}Password`], secrets[`${side}Notes`]));
    await module.fetchEntry(database, passphrase, 'mail');
    await module.editEntry(database, passphrase, entry(secrets[`${side}Edited`], secrets[`${side}Notes`]));
    const fetched = JSON.parse(await module.fetchEntry(database, passphrase, 'mail'));
    if (fetched.data?.properties.password !== secrets[`${side}Edited`]) throw new Error(`${side}: no entry`);
    await module.fetchEntries(database, passphrase);
    await module.checkKey(database, passphrase);
    const salt = await module.fetchSalt(database);
    const content = await module.fetchEncrypted(database);
    await module.mergeDb(database, passphrase, passphrase, salt, content);
    await module.writeData(data, passphrase, secrets[`${side}Data`]);
    if (await module.readData(data, passphrase) !== secrets[`${side}Data`]) throw new Error(`${side}: no data`);
  }
}

session().then(() => {
  process.stdout.write('ready\n');
  setInterval(() => {}, 1000);
}, (error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
