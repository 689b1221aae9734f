'use strict';
const { formatSyncTexts } = require('../sync-texts');

function register(kit) {
  if (kit.shell) return;
  kit.action(kit.vaultCommand('export')
    .description('print the salt and content texts that carry a database to another device ' +
      '(sealed: they open only with its passphrase)'),
  async ({ db, name, access, output }) => {
    await access.requireDatabase(name, db);
    const texts = await access.syncTexts(name);
    output.result(formatSyncTexts(texts), texts);
  });
}

module.exports = { register };
