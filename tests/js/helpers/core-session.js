'use strict';
// core-session.js <seed>: calls both modules and the vault with the secrets of
// the seed, prints "salt <label> <salt text>" for a salt the files no longer
// show, then "ready", and waits to be dumped and killed.
const bridge = require('../../..');
const bridgeAsync = require('../../../lib/async');
const vault = require('../../../lib/vault');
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every method of a vault that handles a secret, then lock(); a vault left to
// its idle time; one left to its age.
async function vaultSession() {
  const opened = await vault.create(names.vaultDb, secrets.vaultPassphrase);
  await opened.add({ name: 'mail', username: secrets.vaultUsername, password: secrets.vaultPassword,
    notes: secrets.vaultNotes });
  await opened.edit('mail', { password: secrets.vaultEdited });
  await opened.addMany([{ name: 'bank', password: secrets.vaultManyPassword }, { name: 'forum' }]);
  await opened.rename('forum', 'board');
  await opened.remove('board');
  const versions = await opened.history('mail');
  await opened.restore('mail', versions[0].id);
  await opened.list();
  await opened.find('ma');
  if ((await opened.get('mail')).password !== secrets.vaultPassword) throw new Error('vault: no entry');
  const many = await opened.getMany(['bank', 'none', 'mail']);
  if (many[0].password !== secrets.vaultManyPassword || many[1] !== null || many[2].notes !== secrets.vaultNotes) {
    throw new Error('vault: getMany');
  }
  // A remote copy with an entry of its own, merged in.
  const texts = await opened.exportTexts();
  bridge.createDbFromRemote(names.remoteDb, texts.salt, texts.content);
  bridge.createEntry(names.remoteDb, secrets.vaultPassphrase,
    JSON.stringify({ entry_name: 'shop', username: 'me', password: secrets.remotePassword }));
  await opened.merge(bridge.fetchSalt(names.remoteDb), bridge.fetchEncrypted(names.remoteDb));
  if ((await opened.get('shop')).password !== secrets.remotePassword) throw new Error('vault: no merge');
  opened.lock();
  const reopened = await vault.open(names.vaultDb, secrets.vaultPassphrase);
  if ((await reopened.get('mail')).notes !== secrets.vaultNotes) throw new Error('vault: not reopened');
  process.stdout.write(`salt vaultDb ${bridge.fetchSalt(names.vaultDb)}\n`);
  await reopened.changePassphrase(secrets.vaultNewPassphrase);
  reopened.lock();

  const lifetimes = [['idle', { idleTimeout: 300 }], ['age', { maxAge: 1500 }]];
  const timed = await Promise.all(lifetimes.map(async ([side, options]) => {
    const unlocked = await vault.create(names[`${side}Db`], secrets[`${side}Passphrase`], options);
    await unlocked.add({ name: 'mail', username: secrets[`${side}Username`], password: secrets[`${side}Password`] });
    if ((await unlocked.get('mail')).username !== secrets[`${side}Username`]) throw new Error(`${side}: no entry`);
    await unlocked.history('mail');
    return unlocked;
  }));
  while (timed.some((unlocked) => !unlocked.locked)) await sleep(100);
}

session().then(vaultSession).then(() => {
  process.stdout.write('ready\n');
  setInterval(() => {}, 1000);
}, (error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
