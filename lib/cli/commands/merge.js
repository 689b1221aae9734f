'use strict';
const { CliError, exitCodes } = require('../exit-codes');
const { databaseName } = require('../names');
const { parseSyncTexts } = require('../sync-texts');
const { readInputText } = require('../input-text');

function mergeWords(db, pushPending, passphraseChanged) {
  const lines = [`Merged the remote copy into "${db}".`];
  lines.push(pushPending
    ? 'Push pending: this device has changes the remote copy lacks.\n' +
      `Carry them over: vault export ${db}, then merge that on the other device.`
    : 'Nothing to push: the remote copy already had every change of this device.');
  if (passphraseChanged) lines.push(`"${db}" now opens with the remote copy's passphrase.`);
  return lines.join('\n');
}

function register(program, session) {
  program.command('merge')
    .description("merge a remote copy (the texts of vault export) into a database; asks this database's " +
      "passphrase, then the remote copy's (empty: the same)")
    .argument('<db>', 'database name')
    .argument('[file]', 'file holding the texts; - or none for standard input (passphrases then come from the terminal)', '-')
    .action(async (db, file, options, command) => {
      const { vault, passphrases, output, io } = session(command, { stdinHoldsData: file === '-' });
      const name = databaseName(db);
      await vault.requireDatabase(name, db);
      const texts = parseSyncTexts(await readInputText(file, io.stdin));
      const passphrase = await vault.unlock(passphrases, name, db);
      const typed = await passphrases.ask('Passphrase of the remote copy (empty: the same)', { allowEmpty: true });
      const remotePassphrase = typed === '' ? passphrase : typed;
      const result = await vault.merge(name, passphrase, remotePassphrase, texts);
      if (result.passphrase_conflict) {
        throw new CliError(exitCodes.passphraseConflict, 'passphrase_conflict',
          'Passphrase conflict: the remote copy does not open with the remote passphrase. Nothing was merged or written.');
      }
      output.result(mergeWords(db, result.push_pending, remotePassphrase !== passphrase),
        { database: db, merged: true, push_pending: result.push_pending });
    });
}

module.exports = { register };
