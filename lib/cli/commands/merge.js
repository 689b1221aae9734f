'use strict';
const { CliError, exitCodes } = require('../exit-codes');
const { parseSyncTexts } = require('../sync-texts');
const { readInputText } = require('../input-text');
const { escaped } = require('../safe-text');

const changeKinds = [['added', 'Added'], ['changed', 'Changed'], ['removed', 'Removed'],
  ['conflicts', 'Changed on both sides (the later change won; the other is in history)'],
  // A change from a client that keeps only username, password and notes drops the rest.
  ['fieldsLost', 'Lost their urls, one-time code, tags or custom fields to a change from a client that keeps ' +
    'only username, password and notes (vault history shows the version before; vault restore brings it back)']];

function mergeWords(db, result, passphraseChanged) {
  const lines = [`Merged the remote copy into "${db}".`];
  for (const [kind, label] of changeKinds) {
    if (result[kind] && result[kind].length) lines.push(`${label}: ${result[kind].map(escaped).join(', ')}`);
  }
  lines.push(result.push_pending
    ? 'Push pending: this device has changes the remote copy lacks.\n' +
      `Carry them over: vault export ${db}, then merge that on the other device.`
    : 'Nothing to push: the remote copy already had every change of this device.');
  if (passphraseChanged) lines.push(`"${db}" now opens with the remote copy's passphrase.`);
  return lines.join('\n');
}

function register(kit) {
  kit.action(kit.vaultCommand('merge')
    .description("merge a remote copy (the texts of vault export) into a database; asks this database's " +
      "passphrase, then the remote copy's (empty: the same)")
    .argument('[file]', 'file holding the texts; - or none for standard input (passphrases then come from the terminal)', '-'),
  async ({ db, name, access, open, passphrases, output, io }, [file]) => {
    await access.requireDatabase(name, db);
    const texts = parseSyncTexts(await readInputText(file, io.stdin));
    const vault = await open();
    const typed = await passphrases.ask('Passphrase of the remote copy (empty: the same)', { allowEmpty: true });
    const result = await vault.merge(texts.salt, texts.content, typed === '' ? {} : { remotePassphrase: typed });
    if (result.passphrase_conflict) {
      throw new CliError(exitCodes.passphraseConflict, 'passphrase_conflict',
        'Passphrase conflict: the remote copy does not open with the remote passphrase. Nothing was merged or written.');
    }
    const { added = [], changed = [], removed = [], conflicts = [], fieldsLost = [] } = result;
    output.result(mergeWords(db, result, typed !== ''), { database: db, merged: true, push_pending: result.push_pending,
      added, changed, removed, conflicts, fields_lost: fieldsLost });
  }, { stdinHoldsData: ([file]) => file === '-' });
}

module.exports = { register };
