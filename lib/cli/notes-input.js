'use strict';
// Notes for add and edit: from --notes, typed at a prompt (--notes-prompt),
// or read from a file or standard input (--notes-file), so that they need
// not sit in the command line where other users and histories see them.
const { Option } = require('commander');
const { readInputText } = require('./input-text');
const { CliError, exitCodes } = require('./exit-codes');

function addNotesOptions(command) {
  return command
    .addOption(new Option('--notes <text>', 'free notes (visible to other users in the process list)')
      .conflicts(['notesPrompt', 'notesFile']))
    .addOption(new Option('--notes-prompt', 'type the notes (one line) at a prompt').conflicts('notesFile'))
    .addOption(new Option('--notes-file <file>', 'read the notes from a file; - for standard input'));
}

const notesFromStdin = (options) => options.notesFile === '-';

// The notes the options give, or undefined when they give none.
async function notesFrom(options, { passphrases, io }) {
  if (options.notes !== undefined) return options.notes;
  if (options.notesFile !== undefined) {
    return (await readInputText(options.notesFile, io.stdin, 'the notes')).replace(/\r?\n$/, '');
  }
  if (options.notesPrompt) {
    const typed = await passphrases.askText('Notes: ');
    if (typed === null) throw new CliError(exitCodes.badInput, 'no_notes', 'Standard input ended before the notes.');
    return typed;
  }
  return undefined;
}

module.exports = { addNotesOptions, notesFrom, notesFromStdin };
