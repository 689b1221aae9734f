'use strict';
// code: the entry's current one-time code and how long it stays valid.
const { escaped } = require('../safe-text');

function register(kit) {
  kit.action(kit.vaultCommand('code')
    .description('print the current one-time code of an entry and the seconds it stays valid')
    .argument('<entry>', 'entry name'),
  async ({ open, output }, [entryName]) => {
    const { code, validFor } = await (await open()).code(entryName);
    output.note(`The code of "${escaped(entryName)}" is valid for ${validFor} s more.`);
    output.result(code, { entry: entryName, code, valid_for: validFor });
  });
}

module.exports = { register };
