'use strict';
const { escaped } = require('../safe-text');
const { summaryLines } = require('../summaries');

function register(kit) {
  kit.action(kit.vaultCommand('list')
    .description('list the names of the entries, one a line, in byte order')
    .option('--long', 'each name with its username and last change, from one read'),
  async ({ db, open, output }, args, options) => {
    const vault = await open();
    if (options.long) {
      const summaries = await vault.entries();
      if (summaries.length === 0) output.note(`The database "${db}" has no entries yet.`);
      output.result(summaryLines(summaries), summaries);
      return;
    }
    const names = await vault.list();
    if (names.length === 0) output.note(`The database "${db}" has no entries yet.`);
    output.result(names.map(escaped).join('\n'), names);
  });
}

module.exports = { register };
