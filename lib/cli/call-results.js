'use strict';
// Turns the module's CallResult texts and thrown errors into data or a
// CliError with the right exit code.
const { CliError, exitCodes } = require('./exit-codes');

const resultTypes = {
  invalid: [exitCodes.wrongPassphrase, 'wrong_passphrase', 'The passphrase does not open the database.'],
  db_error: [exitCodes.wrongPassphrase, 'wrong_passphrase', 'The passphrase does not open the database.'],
  invalid_data: [exitCodes.badInput, 'invalid_data'],
  entry_already_exists: [exitCodes.alreadyExists, 'entry_already_exists'],
  entry_does_not_exist: [exitCodes.missingEntry, 'entry_does_not_exist'],
};

// The `data` of a success CallResult; a CliError for a failure, in the
// words of `messages` (by result type) where given.
function dataOf(resultText, messages = {}) {
  const result = JSON.parse(resultText);
  if (result === null) {
    throw new CliError(exitCodes.failure, 'database_load_error', 'The database opens but does not load: it may be damaged.');
  }
  if (result.status === 'success') return result.data;
  const [exitCode, code, message] = resultTypes[result.type] || [exitCodes.failure, result.type];
  throw new CliError(exitCode, code, messages[result.type] || message || result.error);
}

const badInputCodes = new Set([
  'invalid_name', 'invalid_salt', 'base64_decode_error', 'invalid_sealed_data', 'size_out_of_range',
]);

const thrownMessages = {
  invalid_name: 'That database name is not allowed (no NUL bytes, no ".." components).',
  invalid_salt: 'The salt text is not a salt (it must decode to 16 bytes).',
  invalid_sealed_data: 'The content text is too short to be a sealed database.',
  database_load_error: 'The database opens but does not load: it may be damaged.',
};

// A CliError for an error the module threw.
function fromThrown(error) {
  if (error instanceof CliError) return error;
  const code = typeof error.code === 'string' ? error.code : 'internal_error';
  const exitCode = badInputCodes.has(code) ? exitCodes.badInput : exitCodes.failure;
  const message = thrownMessages[code] || (code === 'base64_decode_error'
    ? `A sync text is not valid base64: ${error.message}.`
    : error.message);
  return new CliError(exitCode, code, message);
}

module.exports = { dataOf, fromThrown };
