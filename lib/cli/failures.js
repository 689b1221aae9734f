'use strict';
// Turns the errors the module throws or rejects with into a CliError: the
// exit code of its kind and words a person can act on.
const { CliError, exitCodes } = require('./exit-codes');

const damage = 'it may be damaged';

// code → [exit code, message]; a message of null keeps the module's own.
const knownCodes = {
  wrong_passphrase: [exitCodes.wrongPassphrase,
    'The passphrase does not open the database (or its sealed body is damaged).'],
  invalid_sealed_data: [exitCodes.damaged, `The sealed text is too short to hold a sealed body: ${damage}.`],
  base64_decode_error: [exitCodes.damaged, null],
  invalid_salt: [exitCodes.damaged, 'The salt text is not a salt (it must decode to 16 bytes).'],
  database_load_error: [exitCodes.damaged, `The database opens but does not load: ${damage}.`],
  remote_load_error: [exitCodes.damaged, `The remote copy opens but does not load: ${damage}.`],
  database_damaged: [exitCodes.damaged, 'The database no longer opens with its own key: it is damaged.'],
  invalid_name: [exitCodes.badInput, 'That name is not allowed (no NUL bytes, no ".." components).'],
  invalid_data: [exitCodes.badInput, null],
  version_not_found: [exitCodes.badInput, null],
  size_out_of_range: [exitCodes.badInput, null],
  entry_already_exists: [exitCodes.alreadyExists, null],
  database_already_exists: [exitCodes.alreadyExists, 'A database of that name already exists.'],
  entry_does_not_exist: [exitCodes.missingEntry, null],
  file_too_large: [exitCodes.failure, 'The file is larger than 256 MiB, the most the module reads.'],
  save_too_large: [exitCodes.failure,
    'The change would make the file larger than 256 MiB, the most the module reads back; nothing was changed.'],
  breach_file_invalid: [exitCodes.badInput, null],
  breach_file_unsorted: [exitCodes.badInput, null],
  vault_locked: [exitCodes.failure,
    'The vault locked itself (idle too long, or another program gave the file another passphrase). Open it again.'],
  // An entry's urls, one-time code, tags and custom fields.
  invalid_otp: [exitCodes.badInput,
    'That is not a one-time code secret: give an otpauth://totp/ URI or the base32 secret a site shows.'],
  otp_not_set: [exitCodes.missingEntry, null],
  invalid_list_item: [exitCodes.badInput, 'A URL or tag must not be empty or hold a line break.'],
  invalid_field_name: [exitCodes.badInput, 'A custom field needs a name of its own: not empty, not given twice.'],
};

// A CliError for an error the module threw; `messages` (by code) overrides the words.
function fromThrown(error, messages = {}) {
  if (error instanceof CliError) return error;
  const code = typeof error.code === 'string' ? error.code : 'internal_error';
  const [exitCode, known] = knownCodes[code] || [exitCodes.failure, null];
  let message = messages[code] || known || error.message;
  if (code === 'base64_decode_error' && !messages[code]) message = `A sync text is not valid base64: ${error.message}.`;
  return new CliError(exitCode, code, message);
}

module.exports = { fromThrown, knownCodes };
