'use strict';
const { escaped } = require('../safe-text');

function register(kit) {
  kit.action(kit.vaultCommand('rm')
    .description('remove an entry (its versions stay in history; restore brings one back)')
    .argument('<entry>', 'entry name'),
  async ({ db, open, output }, [entryName]) => {
    await (await open()).remove(entryName);
    output.result(`Removed "${escaped(entryName)}" from "${db}". Its versions stay in its history.`,
    { database: db, entry: entryName, removed: true });
  });
}

module.exports = { register };
