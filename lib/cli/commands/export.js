'use strict';
const { databaseName } = require('../names');
const { formatSyncTexts } = require('../sync-texts');

function register(program, session) {
  program.command('export')
    .description('print the salt and content texts that carry a database to another device ' +
      '(sealed: they open only with its passphrase)')
    .argument('<db>', 'database name')
    .action(async (db, options, command) => {
      const { vault, output } = session(command);
      const name = databaseName(db);
      await vault.requireDatabase(name, db);
      const texts = await vault.syncTexts(name);
      output.result(formatSyncTexts(texts), texts);
    });
}

module.exports = { register };
