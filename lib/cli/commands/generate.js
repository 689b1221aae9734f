'use strict';
const { addPasswordOptions } = require('../password-options');

function register(program, session) {
  addPasswordOptions(program.command('generate').description('print a generated password'))
    .action(async (options, command) => {
      const { vault, output } = session(command);
      const password = await vault.generate(options.length, options.chars);
      output.result(password, { password });
    });
}

module.exports = { register };
