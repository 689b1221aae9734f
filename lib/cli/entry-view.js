'use strict';
// An entry as the client hands it on: one field by the name people give
// it (show --field, clip --field), and the whole entry for --json with its
// secrets left out unless asked.
const { CliError, exitCodes } = require('./exit-codes');
const { escaped } = require('./safe-text');

const ownFields = ['username', 'password', 'notes', 'otp'];
const listFields = ['urls', 'tags'];

function fieldValue(entry, entryName, field) {
  if (ownFields.includes(field)) return entry[field];
  if (listFields.includes(field)) return entry[field].join('\n');
  const custom = entry.fields.find(({ name }) => name === field);
  if (!custom) {
    throw new CliError(exitCodes.missingEntry, 'field_does_not_exist',
      `The entry "${escaped(entryName)}" has no field "${escaped(field)}".`);
  }
  return custom.value;
}

// The entry for --json: the password, the code secret and hidden values left out unless asked.
function shownValue(entry, showSecrets) {
  if (showSecrets) return entry;
  const { password, otp, ...rest } = entry;
  return {
    ...rest,
    has_otp: Boolean(otp),
    fields: (entry.fields ?? []).map((field) => (field.hidden ? { name: field.name, hidden: true } : field)),
  };
}

module.exports = { fieldValue, shownValue };
