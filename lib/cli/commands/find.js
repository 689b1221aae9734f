'use strict';
const { escaped } = require('../safe-text');

function register(kit) {
  kit.action(kit.vaultCommand('find')
    .description('list the names of the entries that contain a text, ignoring case')
    .argument('<text>', 'the text to look for'),
  async ({ db, open, output }, [text]) => {
    const names = await (await open()).find(text);
    if (names.length === 0) output.note(`No entry name in "${db}" contains "${escaped(text)}".`);
    output.result(names.map(escaped).join('\n'), names);
  });
}

module.exports = { register };
