'use strict';
const { checkEntryName, escaped } = require('../safe-text');

function register(kit) {
  kit.action(kit.vaultCommand('mv')
    .description('rename an entry; refused when the new name is taken')
    .argument('<entry>', 'entry name')
    .argument('<new-name>', 'its new name'),
  async ({ db, open, output }, [from, to]) => {
    checkEntryName(to, 'The new name');
    await (await open()).rename(from, to);
    output.result(`Renamed "${escaped(from)}" to "${escaped(to)}" in "${db}".`, { database: db, entry: from, renamed_to: to });
  });
}

module.exports = { register };
