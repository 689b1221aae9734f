'use strict';
// import: a database made from sync texts, once a check shows that the copy
// opens with its passphrase (so a cut or damaged text never becomes a
// database that does not open).
const { CliError, exitCodes } = require('../exit-codes');
const { parseSyncTexts } = require('../sync-texts');
const { readInputText } = require('../input-text');
const { checkCopy } = require('../copy-check');

function register(kit) {
  if (kit.shell) return;
  kit.action(kit.vaultCommand('import')
    .description('make a database from the texts of vault export, once it opens with the copy\'s passphrase ' +
      '(it keeps the passphrase it had there)')
    .argument('[file]', 'file holding the texts; - or none for standard input (the passphrase then comes from the terminal)', '-')
    .option('--force', 'replace a database of that name')
    .option('--no-check', 'write the copy without asking its passphrase and checking that it opens'),
  async ({ db, name, access, passphrases, output, io }, [file], options) => {
    if (!options.force) await access.refuseExisting(name, db);
    const texts = parseSyncTexts(await readInputText(file, io.stdin));
    let entries = null;
    if (options.check) {
      const passphrase = await passphrases.ask(`Passphrase of the copy of ${db}`);
      try {
        entries = await access.during(`Checking the copy of ${db}`, checkCopy(texts, passphrase));
      } catch (error) {
        if (error.code !== 'wrong_passphrase') throw error;
        throw new CliError(exitCodes.wrongPassphrase, 'wrong_passphrase',
          'The passphrase does not open the copy (or its sealed body is damaged). Nothing was written.');
      }
    }
    await access.fromRemote(name, texts);
    output.result(`Imported the database "${db}"${entries === null ? '' : ` (${entries} entries)`}; ` +
      'it opens with the passphrase it has on the other device.', { database: db, imported: true, checked: options.check, entries });
  }, { stdinHoldsData: ([file]) => (file ?? '-') === '-' });
}

module.exports = { register };
