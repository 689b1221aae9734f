'use strict';

function register(kit) {
  if (kit.shell) return;
  kit.action(kit.vaultCommand('init')
    .description('create a new, empty database (asks for its passphrase twice on a terminal)'),
  async ({ db, name, access, passphrases, output }) => {
    await access.refuseExisting(name, db);
    const passphrase = await passphrases.ask(`New passphrase for ${db}`, { repeat: true });
    (await access.create(name, db, passphrase)).lock();
    output.result(`Created the database "${db}".`, { database: db, created: true });
  });
}

module.exports = { register };
