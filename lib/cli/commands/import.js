'use strict';
const { databaseName } = require('../names');
const { parseSyncTexts } = require('../sync-texts');
const { readInputText } = require('../input-text');

function register(program, session) {
  program.command('import')
    .description('make a database from the texts of vault export (it keeps the passphrase it had there)')
    .argument('<db>', 'database name')
    .argument('[file]', 'file holding the texts; - or none for standard input', '-')
    .option('--force', 'replace a database of that name')
    .action(async (db, file, options, command) => {
      const { vault, output, io } = session(command);
      const name = databaseName(db);
      if (!options.force) await vault.refuseExisting(name, db);
      const texts = parseSyncTexts(await readInputText(file, io.stdin));
      await vault.fromRemote(name, texts);
      output.result(`Imported the database "${db}"; it opens with the passphrase it has on the other device.`,
        { database: db, imported: true });
    });
}

module.exports = { register };
