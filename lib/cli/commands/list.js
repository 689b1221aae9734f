'use strict';
const { databaseName } = require('../names');

function register(program, session) {
  program.command('list')
    .description('list the names of the entries, in byte order')
    .argument('<db>', 'database name')
    .action(async (db, options, command) => {
      const { vault, passphrases, output } = session(command);
      const name = databaseName(db);
      const passphrase = await vault.unlock(passphrases, name, db);
      const names = await vault.entryNames(name, passphrase);
      output.result(names.length ? names.join('\n') : `The database "${db}" has no entries yet.`, names);
    });
}

module.exports = { register };
