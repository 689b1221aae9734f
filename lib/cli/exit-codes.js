'use strict';
// The client's exit codes, one per kind of outcome a script may want to tell
// apart. `vault --help` and docs/cli.md list the same table.
const exitCodes = Object.freeze({
  ok: 0,
  failure: 1,
  usage: 2,
  wrongPassphrase: 3,
  missingDatabase: 4,
  badInput: 5,
  passphraseConflict: 6,
  missingEntry: 7,
  alreadyExists: 8,
  damaged: 9,
  interrupted: 130,
  closedOutput: 141,
});

const exitCodeMeanings = [
  [exitCodes.ok, 'success'],
  [exitCodes.failure, 'any other failure (a file that cannot be read or written, no clipboard tool)'],
  [exitCodes.usage, 'wrong usage: unknown command or option, missing or bad argument'],
  [exitCodes.wrongPassphrase, 'the passphrase does not open the database (or its sealed body is damaged)'],
  [exitCodes.missingDatabase, 'there is no database of that name'],
  [exitCodes.badInput, 'bad input: sync texts, CSV, a name, text that is not UTF-8, or a passphrase that is empty or not repeated alike'],
  [exitCodes.passphraseConflict, 'merge: the remote copy does not open with the remote passphrase'],
  [exitCodes.missingEntry, 'there is no entry of that name (or it has no such field, or no one-time code)'],
  [exitCodes.alreadyExists, 'the database, entry or file already exists'],
  [exitCodes.damaged, 'a damaged database or sync text: too short to hold a sealed body, not base64, or not a database once opened'],
  [exitCodes.interrupted, 'interrupted (Ctrl-C at a prompt; Ctrl-C, SIGTERM or a closing terminal while clip or the shell waits)'],
  [exitCodes.closedOutput, 'standard output was closed before all was written (a reader such as head stopped early); quietly, as for ls or cat'],
];

// A failure the client explains in words; `code` is a stable word for --json.
class CliError extends Error {
  constructor(exitCode, code, message) {
    super(message);
    this.exitCode = exitCode;
    this.code = code;
  }
}

module.exports = { exitCodes, exitCodeMeanings, CliError };
