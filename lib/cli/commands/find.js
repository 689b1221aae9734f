'use strict';
const { escaped } = require('../safe-text');
const { summaryLines } = require('../summaries');

// `url:text` and `tag:text` look in one field only, among the summaries of
// one entries() call; any other text is the vault's own search.
const fieldSearches = {
  url: (summary, wanted) => summary.urls.some((url) => url.toLowerCase().includes(wanted)),
  tag: (summary, wanted) => summary.tags.some((tag) => tag.toLowerCase().includes(wanted)),
};

function searchOf(text) {
  const match = /^(url|tag):(.*)$/s.exec(text);
  return match ? { field: match[1], typed: match[2], wanted: match[2].toLowerCase() } : null;
}

async function found(vault, text, notes) {
  const search = searchOf(text);
  if (!search) return vault.find(text, { notes });
  const matches = fieldSearches[search.field];
  return (await vault.entries()).filter((summary) => matches(summary, search.wanted));
}

function register(kit) {
  kit.action(kit.vaultCommand('find')
    .description('list the names of the entries whose name, username, urls or tags contain a text, ignoring ' +
      'case; url:TEXT or tag:TEXT looks in the urls or the tags only')
    .argument('<text>', 'the text to look for')
    .option('--notes', 'look in the notes too (never in the passwords)')
    .option('--long', 'each name with its username and last change'),
  async ({ db, open, output }, [text], options) => {
    const entries = await found(await open(), text, Boolean(options.notes));
    if (entries.length === 0) {
      const search = searchOf(text);
      const where = search ? `${search.field}s` : `name, username, urls${options.notes ? ', tags or notes' : ' or tags'}`;
      output.note(`No entry of "${db}" has "${escaped(search ? search.typed : text)}" in its ${where}.`);
    }
    if (options.long) output.result(summaryLines(entries), entries);
    else output.result(entries.map(({ name }) => escaped(name)).join('\n'), entries.map(({ name }) => name));
  });
}

module.exports = { register };
