'use strict';
const { escaped } = require('../safe-text');
const { summaryLines } = require('../summaries');

function register(kit) {
  kit.action(kit.vaultCommand('find')
    .description('list the names of the entries whose name or username contains a text, ignoring case')
    .argument('<text>', 'the text to look for')
    .option('--notes', 'look in the notes too (never in the passwords)')
    .option('--long', 'each name with its username and last change'),
  async ({ db, open, output }, [text], options) => {
    const found = await (await open()).find(text, { notes: Boolean(options.notes) });
    if (found.length === 0) {
      output.note(`No entry of "${db}" has "${escaped(text)}" in its name${options.notes ? ', username or notes' : ' or username'}.`);
    }
    if (options.long) output.result(summaryLines(found), found);
    else output.result(found.map(({ name }) => escaped(name)).join('\n'), found.map(({ name }) => name));
  });
}

module.exports = { register };
