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
  interrupted: 130,
});

const exitCodeMeanings = [
  [exitCodes.ok, 'success'],
  [exitCodes.failure, 'any other failure (a file that cannot be read or written, a damaged database)'],
  [exitCodes.usage, 'wrong usage: unknown command or option, missing or bad argument'],
  [exitCodes.wrongPassphrase, 'the passphrase does not open the database'],
  [exitCodes.missingDatabase, 'there is no database of that name'],
  [exitCodes.badInput, 'bad input: sync texts, CSV, database name, or a passphrase that is empty or not repeated alike'],
  [exitCodes.passphraseConflict, 'merge: the remote copy does not open with the remote passphrase'],
  [exitCodes.missingEntry, 'there is no entry of that name'],
  [exitCodes.alreadyExists, 'the database or entry already exists'],
  [exitCodes.interrupted, 'interrupted (Ctrl-C at a prompt)'],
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
