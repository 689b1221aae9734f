'use strict';
const { Option } = require('commander');
const { databaseName } = require('../names');

const fields = ['username', 'password', 'notes'];

function describe(entry, output) {
  const lines = [output.bold(entry.name)];
  for (const field of fields) {
    const [first, ...more] = entry[field].split('\n');
    lines.push(`  ${field.padEnd(9)} ${first}`);
    for (const line of more) lines.push(`  ${''.padEnd(9)} ${line}`);
  }
  return lines.join('\n');
}

function register(program, session) {
  program.command('show')
    .description('show one entry: username, password and notes')
    .argument('<db>', 'database name')
    .argument('<entry>', 'entry name')
    .addOption(new Option('--field <field>', 'print only this field, as it is').choices(fields))
    .action(async (db, entryName, options, command) => {
      const { vault, passphrases, output } = session(command);
      const name = databaseName(db);
      const passphrase = await vault.unlock(passphrases, name, db);
      const entry = await vault.entry(name, passphrase, entryName);
      if (options.field) output.result(entry[options.field], { [options.field]: entry[options.field] });
      else output.result(describe(entry, output), entry);
    });
}

module.exports = { register };
