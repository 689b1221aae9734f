'use strict';
const { askNewPassphrase, addForceOption } = require('../new-passphrase');

function register(kit) {
  if (kit.shell) return;
  kit.action(addForceOption(kit.vaultCommand('init')
    .description('create a new, empty database (asks for its passphrase twice on a terminal)')),
  async (context, args, options) => {
    const { db, name, access, output } = context;
    await access.refuseExisting(name, db);
    const passphrase = await askNewPassphrase(context, db, options);
    (await access.create(name, db, passphrase)).lock();
    output.result(`Created the database "${db}".`, { database: db, created: true });
  });
}

module.exports = { register };
