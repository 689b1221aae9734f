'use strict';
// The options that shape a generated password, shared by add, edit and generate.
const { InvalidArgumentError, Option } = require('commander');

const defaultLength = 20;
const defaultCharacters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!?*#%+=';
const maxLength = 4096;

function parseLength(text) {
  const length = Number(text);
  if (!/^\d+$/.test(text) || length < 1 || length > maxLength) {
    throw new InvalidArgumentError(`expected a whole number from 1 to ${maxLength}.`);
  }
  return length;
}

// The module draws bytes from the set, so only printable ASCII keeps every
// drawn character whole.
function parseCharacters(text) {
  if (!/^[\x20-\x7e]+$/.test(text)) {
    throw new InvalidArgumentError('expected one or more printable ASCII characters.');
  }
  return text;
}

function addPasswordOptions(command) {
  return command
    .addOption(new Option('--length <n>', 'length of a generated password').default(defaultLength).argParser(parseLength))
    .addOption(new Option('--chars <set>', 'characters a generated password is drawn from')
      .default(defaultCharacters, 'letters, digits and -_.!?*#%+=').argParser(parseCharacters));
}

module.exports = { addPasswordOptions, defaultLength, defaultCharacters };
