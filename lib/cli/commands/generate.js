'use strict';
const { addPasswordOptions } = require('../password-options');

function register(kit) {
  kit.action(addPasswordOptions(kit.command('generate').description('print a generated password')),
    async ({ access, output }, args, options) => {
      const password = await access.generate(options.length, options.chars);
      output.result(password, { password });
    }, { onDatabase: false });
}

module.exports = { register };
