'use strict';
const { databaseName } = require('../names');

function register(program, session) {
  program.command('list')
    .description('list the names of the entries, in byte order')
    .argument('<db>', 'database name')
    .action(async (db, options, command) => {
      const { vault, passphrases, output } = session(command);
      const name = databaseName(db);
      await vault.requireDatabase(name, db);
      const passphrase = await passphrases.ask(`Passphrase for ${db}`);
      await vault.open(name, db, passphrase);
      const names = await vault.entryNames(name, passphrase);
      output.result(names.length ? names.join('\n') : `The database "${db}" has no entries yet.`, names);
    });
}

module.exports = { register };
