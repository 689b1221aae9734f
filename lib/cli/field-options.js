'use strict';
// The options of add and edit for an entry's URLs, one-time code, tags and
// custom fields. Secrets (the code's secret, a hidden field's value) are
// asked at a prompt, never taken from the command line. For edit, a list
// option given replaces that list; --no-urls, --no-tags, --no-fields and
// --no-otp clear one.
const { InvalidArgumentError, Option } = require('commander');
const { CliError, exitCodes } = require('./exit-codes');
const { escaped } = require('./safe-text');

const collect = (parse) => (text, previous = []) => [...previous, parse(text)];

function oneLine(what) {
  return (text) => {
    if (/[\r\n]/.test(text)) throw new InvalidArgumentError(`${what} may not hold a line break.`);
    if (text.trim() === '') throw new InvalidArgumentError(`${what} may not be empty.`);
    return text;
  };
}

function parseField(text) {
  const at = text.indexOf('=');
  if (at <= 0) throw new InvalidArgumentError('expected NAME=VALUE, with a name before the =.');
  return { name: text.slice(0, at), value: text.slice(at + 1), hidden: false };
}

function fieldName(text) {
  if (text === '') throw new InvalidArgumentError('expected a field name.');
  return text;
}

function addFieldOptions(command, { edit }) {
  command
    .addOption(new Option('--url <url>', 'a URL of the entry (repeat for more)').argParser(collect(oneLine('A URL'))))
    .addOption(new Option('--tag <tag>', 'a tag of the entry (repeat for more)').argParser(collect(oneLine('A tag'))))
    .addOption(new Option('--field <field>', 'a custom field that is shown, as NAME=VALUE (repeat for more)')
      .argParser(collect(parseField)))
    .addOption(new Option('--hidden-field <name>', 'a custom field that is hidden: its value is asked at a prompt ' +
      '(repeat for more)').argParser(collect(fieldName)))
    .addOption(new Option('--otp', 'a one-time code: its secret (an otpauth:// URI or base32) is asked at a prompt'));
  if (edit) {
    command
      .addOption(new Option('--no-urls', 'remove every URL').conflicts('url'))
      .addOption(new Option('--no-tags', 'remove every tag').conflicts('tag'))
      .addOption(new Option('--no-fields', 'remove every custom field').conflicts(['field', 'hiddenField']))
      .addOption(new Option('--no-otp', 'remove the one-time code'));
  }
  return command;
}

function checkFieldNames(names) {
  const seen = new Set();
  for (const name of names) {
    if (seen.has(name)) {
      throw new CliError(exitCodes.badInput, 'invalid_field_name', `The field name "${escaped(name)}" is given twice.`);
    }
    seen.add(name);
  }
}

// The fields the options give, secrets asked now, in the order given:
// { urls?, tags?, otp?, fields? }, each only when an option sets it.
async function fieldChanges(options, { passphrases }, entryName) {
  const changes = {};
  if (options.url) changes.urls = options.url;
  else if (options.urls === false) changes.urls = [];
  if (options.tag) changes.tags = options.tag;
  else if (options.tags === false) changes.tags = [];
  if (options.otp === true) {
    changes.otp = (await passphrases.ask(`One-time code secret for ${entryName}`, { allowEmpty: true })).trim();
    if (changes.otp === '') {
      throw new CliError(exitCodes.badInput, 'invalid_otp', 'No one-time code secret was given (--no-otp removes one).');
    }
  } else if (options.otp === false) {
    changes.otp = '';
  }
  if (options.field || options.hiddenField) {
    const fields = [...(options.field ?? [])];
    // Before any value is typed.
    checkFieldNames([...fields.map(({ name }) => name), ...(options.hiddenField ?? [])]);
    for (const name of options.hiddenField ?? []) {
      // Typed unseen, so asked twice on a terminal, as a password is.
      const value = await passphrases.ask(`Value of the hidden field ${name}`, { allowEmpty: true, repeat: true });
      fields.push({ name, value, hidden: true });
    }
    changes.fields = fields;
  } else if (options.fields === false) {
    changes.fields = [];
  }
  return changes;
}

module.exports = { addFieldOptions, fieldChanges };
