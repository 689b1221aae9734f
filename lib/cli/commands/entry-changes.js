'use strict';
// add and edit: an entry's username and notes from options, its password
// generated (the default), typed at a prompt, or (edit only) kept.
const { databaseName } = require('../names');
const { addPasswordOptions } = require('../password-options');

async function choosePassword(options, { vault, passphrases }, entryName, current) {
  if (options.passwordPrompt) {
    return { password: await passphrases.ask(`Password for ${entryName}`, { repeat: true }), how: 'typed' };
  }
  if (options.keepPassword) return { password: current, how: 'kept' };
  return { password: await vault.generate(options.length, options.chars), how: 'generated' };
}

function passwordWords(how, length) {
  if (how === 'generated') return `a generated password of ${length} characters`;
  if (how === 'typed') return 'the password you typed';
  return 'its password unchanged';
}

function entryCommand(program, verb, description) {
  const command = program.command(verb)
    .description(description)
    .argument('<db>', 'database name')
    .argument('<entry>', 'entry name')
    .option('--username <name>', 'the user name')
    .option('--notes <text>', 'free notes')
    .option('--password-prompt', 'type the password at a prompt instead of generating one');
  return addPasswordOptions(command);
}

function register(program, session) {
  entryCommand(program, 'add', 'add an entry with a generated password (or --password-prompt)')
    .action(async (db, entryName, options, command) => {
      const context = session(command);
      const { vault, passphrases, output } = context;
      const name = databaseName(db);
      const passphrase = await vault.unlock(passphrases, name, db);
      const { password, how } = await choosePassword(options, context, entryName, '');
      await vault.addEntry(name, passphrase, {
        name: entryName, username: options.username, password, notes: options.notes,
      });
      output.result(`Added "${entryName}" to "${db}" with ${passwordWords(how, password.length)}.`,
        { database: db, entry: entryName, password: how });
    });

  entryCommand(program, 'edit', 'change an entry: a new generated password unless --keep-password; ' +
    'username and notes stay unless given')
    .option('--keep-password', 'keep the current password')
    .action(async (db, entryName, options, command) => {
      const context = session(command);
      const { vault, passphrases, output } = context;
      const name = databaseName(db);
      const passphrase = await vault.unlock(passphrases, name, db);
      const current = await vault.entry(name, passphrase, entryName);
      const { password, how } = await choosePassword(options, context, entryName, current.password);
      await vault.editEntry(name, passphrase, {
        name: entryName,
        username: options.username ?? current.username,
        password,
        notes: options.notes ?? current.notes,
      });
      output.result(`Changed "${entryName}" in "${db}", with ${passwordWords(how, password.length)}.`,
        { database: db, entry: entryName, password: how });
    });
}

module.exports = { register };
