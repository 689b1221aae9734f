'use strict';
// The options that shape a generated password, shared by add, edit and
// generate, and the one place that generates it: from --chars (the module's
// generator, as always), from character classes (--lower, --upper, --digits,
// --symbols, --no-look-alikes: one of each chosen class), or as a word
// passphrase (--words). Each comes with its entropy in bits.
const { InvalidArgumentError, Option } = require('commander');
const generator = require('../generator');
const { generatedStrength, strengthFromEntropy } = require('./strength');
const { CliError, exitCodes } = require('./exit-codes');

const defaultLength = 20;
const defaultCharacters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!?*#%+=';
const maxLength = 4096;
const classOptions = ['lower', 'upper', 'digits', 'symbols'];

function wholeNumber(largest) {
  return (text) => {
    const value = Number(text);
    if (!/^\d+$/.test(text) || value < 1 || value > largest) {
      throw new InvalidArgumentError(`expected a whole number from 1 to ${largest}.`);
    }
    return value;
  };
}

// The module draws bytes from the set, so only printable ASCII keeps every
// drawn character whole.
function parseCharacters(text) {
  if (!/^[\x20-\x7e]+$/.test(text)) {
    throw new InvalidArgumentError('expected one or more printable ASCII characters.');
  }
  return text;
}

function parseSeparator(text) {
  if (text.length === 0 || text.length > 8 || /[\p{L}\p{N}]/u.test(text)) {
    throw new InvalidArgumentError('expected 1 to 8 characters, none a letter or digit.');
  }
  return text;
}

function addPasswordOptions(command) {
  command
    .addOption(new Option('--length <n>', 'length of a generated password').default(defaultLength)
      .argParser(wholeNumber(maxLength)))
    .addOption(new Option('--chars <set>', 'characters a generated password is drawn from')
      .default(defaultCharacters, 'letters, digits and -_.!?*#%+=').argParser(parseCharacters)
      .conflicts([...classOptions, 'lookAlikes', 'words']));
  for (const name of classOptions) {
    command.addOption(new Option(`--${name}`, `a generated password holds ${name === 'lower' || name === 'upper'
      ? `${name}-case letters` : name} (with the other classes given; all four when none is)`));
  }
  return command
    .addOption(new Option('--no-look-alikes', `leave out characters that look alike (${generator.lookAlikes.split('').join(' ')})`))
    .addOption(new Option('--words <n>', 'a passphrase of n words from the BIP39 English list instead')
      .argParser(wholeNumber(generator.maxWords)).conflicts([...classOptions, 'lookAlikes', 'length']))
    .addOption(new Option('--separator <text>', 'what goes between the words of a passphrase (default -)')
      .argParser(parseSeparator))
    .addOption(new Option('--capitalize', "each passphrase word's first letter upper-case"))
    .addOption(new Option('--with-digit', 'a digit after one of the passphrase words'));
}

// { password, entropy, description, strength() } as the options ask;
// access.generate is the module's generator.
async function generatedPassword(options, access) {
  if (options.words !== undefined) {
    const { passphrase, entropy } = generator.passphrase({ words: options.words, separator: options.separator,
      capitalize: Boolean(options.capitalize), digit: Boolean(options.withDigit) });
    return { password: passphrase, entropy, description: `a generated passphrase of ${options.words} words`,
      strength: () => strengthFromEntropy(entropy) };
  }
  const chosen = classOptions.filter((name) => options[name]);
  if (chosen.length > 0 || options.lookAlikes === false) {
    const classes = Object.fromEntries(classOptions.map((name) => [name, chosen.length === 0 || chosen.includes(name)]));
    let drawn;
    try {
      drawn = generator.generate({ length: options.length, ...classes, excludeLookAlikes: options.lookAlikes === false });
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      throw new CliError(exitCodes.usage, 'length_below_classes',
        `--length must be at least ${chosen.length || classOptions.length}: one character of each chosen class.`);
    }
    const { password, entropy } = drawn;
    return { password, entropy, description: `a generated password of ${options.length} characters`,
      strength: () => strengthFromEntropy(entropy) };
  }
  const password = await access.generate(options.length, options.chars);
  return { password, entropy: drawnEntropy(options.length, options.chars),
    description: `a generated password of ${options.length} characters`,
    strength: () => generatedStrength(options.length, options.chars) };
}

// The entropy of length bytes each drawn from the bytes of characters (a
// character given twice is drawn twice as often).
function drawnEntropy(length, characters) {
  const counts = new Map();
  for (const char of characters) counts.set(char, (counts.get(char) || 0) + 1);
  let perCharacter = 0;
  for (const count of counts.values()) {
    const p = count / characters.length;
    perCharacter -= p * Math.log2(p);
  }
  return length * perCharacter;
}

function entropyWords(entropy) {
  return `Entropy: ${entropy.toFixed(1)} bits`;
}

module.exports = { addPasswordOptions, generatedPassword, drawnEntropy, entropyWords, defaultLength, defaultCharacters };
