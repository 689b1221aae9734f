'use strict';
const { askNewPassphrase, addForceOption } = require('../new-passphrase');

function register(kit) {
  kit.action(addForceOption(kit.vaultCommand('passwd')
    .description('change the passphrase (asks the current one, then the new one twice on a terminal)')),
  async (context, args, options) => {
    const { db, open, output } = context;
    const vault = await open();
    const passphrase = await askNewPassphrase(context, db, options);
    await vault.changePassphrase(passphrase);
    output.result([
      `Changed the passphrase of "${db}": it opens only with the new one now.`,
      'Other devices keep the old one until they merge a copy from here: there, run',
      `  vault merge ${db} <texts of vault export ${db}>`,
      'and give the new passphrase as the remote copy\'s. They open with the new one after that.',
    ].join('\n'), { database: db, passphrase_changed: true });
  });
}

module.exports = { register };
