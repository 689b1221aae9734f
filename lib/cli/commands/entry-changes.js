'use strict';
// add and edit. add: a generated password unless --password-prompt. edit
// changes only what it is given: the password only with --generate or
// --password-prompt. Every new password gets a strength estimate: a
// generated one from its draw (password-options.js), without zxcvbn.
const { Option } = require('commander');
const { addPasswordOptions, generatedPassword } = require('../password-options');
const { addNotesOptions, notesFrom, notesFromStdin } = require('../notes-input');
const { addFieldOptions, fieldChanges } = require('../field-options');
const { checkEntryName, escaped } = require('../safe-text');
const { strengthOf, strengthWords } = require('../strength');

async function newPassword(options, { access, passphrases }, entryName, generateByDefault) {
  if (options.passwordPrompt) {
    return { password: await passphrases.ask(`Password for ${entryName}`, { repeat: true }), how: 'typed' };
  }
  if (options.generate || generateByDefault) {
    const { password, description, strength } = await generatedPassword(options, access);
    return { password, how: 'generated', description, strength };
  }
  return { how: 'kept' };
}

function passwordWords({ how, description }) {
  if (how === 'generated') return description;
  if (how === 'typed') return 'the password you typed';
  return 'its password unchanged';
}

function entryCommand(kit, verb, description) {
  const command = kit.vaultCommand(verb)
    .description(description)
    .argument('<entry>', 'entry name')
    .option('--username <name>', 'the user name')
    .addOption(new Option('--password-prompt', 'type the password at a prompt (twice on a terminal)')
      .conflicts('generate'));
  return addFieldOptions(addPasswordOptions(addNotesOptions(command)), { edit: verb === 'edit' });
}

// The result words and JSON of a change, with the strength of a new password.
function report(output, words, value, { password, how, strength: known }, related) {
  if (how === 'kept') return output.result(words, value);
  const strength = known ? known() : strengthOf(password, related);
  return output.result(`${words}\n${strengthWords(strength)}`, { ...value, strength });
}

function register(kit) {
  kit.action(entryCommand(kit, 'add', 'add an entry with a generated password (or --password-prompt)'),
    async (context, [entryName], options) => {
      const { db, open, output } = context;
      checkEntryName(entryName);
      const vault = await open();
      const notes = await notesFrom(options, context);
      const chosen = await newPassword(options, context, entryName, true);
      const fields = await fieldChanges(options, context, entryName);
      await vault.add({ name: entryName, username: options.username ?? '', password: chosen.password, notes: notes ?? '',
        ...fields });
      report(output, `Added "${escaped(entryName)}" to "${db}" with ${passwordWords(chosen)}.`,
        { database: db, entry: entryName, password: chosen.how }, chosen, [entryName, options.username]);
    }, { stdinHoldsData: (args, options) => notesFromStdin(options) });

  kit.action(entryCommand(kit, 'edit', 'change an entry: only the fields given change; a new password ' +
    'only with --generate or --password-prompt')
    .option('--generate', 'a new generated password (--length, --chars, the classes or --words)')
    .option('--keep-password', 'keep the current password (the default)'),
  async (context, [entryName], options) => {
    const { db, open, output } = context;
    const vault = await open();
    const notes = await notesFrom(options, context);
    const chosen = await newPassword(options, context, entryName, false);
    const changes = { username: options.username, password: chosen.password, notes,
      ...(await fieldChanges(options, context, entryName)) };
    for (const field of Object.keys(changes)) if (changes[field] === undefined) delete changes[field];
    const changed = Object.keys(changes);
    if (changed.length) await vault.edit(entryName, changes);
    else await vault.entry(entryName);
    const what = changed.length ? `changed its ${changed.join(', ')}` : 'changed nothing';
    report(output, `Edited "${escaped(entryName)}" in "${db}": ${what}` +
      `${chosen.how === 'kept' ? '' : `, with ${passwordWords(chosen)}`}.`,
    { database: db, entry: entryName, password: chosen.how, changed }, chosen, [entryName, options.username]);
  }, { stdinHoldsData: (args, options) => notesFromStdin(options) });
}

module.exports = { register };
