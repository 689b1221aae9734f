'use strict';
const { Option } = require('commander');
const { escaped, escapedLines } = require('../safe-text');

const fields = ['username', 'password', 'notes'];
const hidden = '******** (--show-password shows it)';

// The entry in lines for people: every field escaped, the password hidden unless asked.
function describe(entry, output, showPassword) {
  const lines = [output.bold(escaped(entry.name))];
  for (const field of fields) {
    const [first, ...more] = field === 'password' && !showPassword ? [hidden] : escapedLines(entry[field]);
    lines.push(`  ${field.padEnd(9)} ${first}`);
    for (const line of more) lines.push(`  ${''.padEnd(9)} ${line}`);
  }
  return lines.join('\n');
}

function register(kit) {
  kit.action(kit.vaultCommand('show')
    .description('show one entry: username, notes, and the password only with --show-password')
    .argument('<entry>', 'entry name')
    .option('--show-password', 'show the password too')
    .addOption(new Option('--field <field>', 'print only this field (escaped on a terminal, as it is in a pipe)')
      .choices(fields)),
  async ({ open, output, io }, [entryName], options) => {
    const entry = await (await open()).entry(entryName);
    if (options.field) {
      const value = entry[options.field];
      output.result(io.stdout.isTTY ? escapedLines(value).join('\n') : value, { [options.field]: value });
    } else {
      const shown = options.showPassword ? entry : { ...entry, password: undefined };
      output.result(describe(entry, output, options.showPassword), JSON.parse(JSON.stringify(shown)));
    }
  });
}

module.exports = { register };
