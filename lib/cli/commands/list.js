'use strict';
const { escaped } = require('../safe-text');

function register(kit) {
  kit.action(kit.vaultCommand('list')
    .description('list the names of the entries, one a line, in byte order'),
  async ({ db, open, output }) => {
    const names = await (await open()).list();
    if (names.length === 0) output.note(`The database "${db}" has no entries yet.`);
    output.result(names.map(escaped).join('\n'), names);
  });
}

module.exports = { register };
