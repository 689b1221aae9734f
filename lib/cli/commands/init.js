'use strict';
const { databaseName } = require('../names');

function register(program, session) {
  program.command('init')
    .description('create a new, empty database (asks for its passphrase twice on a terminal)')
    .argument('<db>', 'database name')
    .action(async (db, options, command) => {
      const { vault, passphrases, output } = session(command);
      const name = databaseName(db);
      await vault.refuseExisting(name, db);
      const passphrase = await passphrases.ask(`New passphrase for ${db}`, { repeat: true });
      await vault.create(name, db, passphrase);
      output.result(`Created the database "${db}".`, { database: db, created: true });
    });
}

module.exports = { register };
