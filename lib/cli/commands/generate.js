'use strict';
const { addPasswordOptions, generatedPassword, entropyWords } = require('../password-options');

function register(kit) {
  kit.action(addPasswordOptions(kit.command('generate').description('print a generated password or passphrase, and its entropy')),
    async ({ access, output }, args, options) => {
      const { password, entropy } = await generatedPassword(options, access);
      output.result(password, { password, entropy });
      if (!output.json) output.note(entropyWords(entropy));
    }, { onDatabase: false });
}

module.exports = { register };
