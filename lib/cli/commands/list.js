'use strict';
const { escaped } = require('../safe-text');
const { summaryLines } = require('../summaries');

// Tags are compared as people type them: ignoring case.
const tagged = (summaries, tag) => summaries.filter(({ tags }) => tags.some((held) => held.toLowerCase() === tag));

function register(kit) {
  kit.action(kit.vaultCommand('list')
    .description('list the names of the entries, one a line, in byte order')
    .option('--long', 'each name with its username and last change, from one read')
    .option('--tag <tag>', 'only the entries with this tag (ignoring case)'),
  async ({ db, open, output }, args, options) => {
    const vault = await open();
    if (options.long || options.tag !== undefined) {
      let summaries = await vault.entries();
      if (options.tag !== undefined) summaries = tagged(summaries, options.tag.toLowerCase());
      if (summaries.length === 0) {
        output.note(options.tag === undefined ? `The database "${db}" has no entries yet.`
          : `No entry of "${db}" has the tag "${escaped(options.tag)}".`);
      }
      if (options.long) output.result(summaryLines(summaries), summaries);
      else output.result(summaries.map(({ name }) => escaped(name)).join('\n'), summaries.map(({ name }) => name));
      return;
    }
    const names = await vault.list();
    if (names.length === 0) output.note(`The database "${db}" has no entries yet.`);
    output.result(names.map(escaped).join('\n'), names);
  });
}

module.exports = { register };
