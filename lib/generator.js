'use strict';
// Passwords people can type, and word passphrases, each with its entropy.
// Every draw is crypto.randomInt's: the host's cryptographic random source,
// without modulo bias. Never Math.random.
//
// A password draws `length` characters from the chosen classes; with
// requireEach (the default) every chosen class appears at least once, which
// is a uniform draw among exactly the strings that hold one of each (drawn
// until one does), and its entropy is log2 of their count, by inclusion and
// exclusion. A passphrase draws words from the 2,048 words of BIP39's
// English list (@scure/bip39): 11 bits a word.
const { randomInt } = require('node:crypto');

const classes = {
  lower: 'abcdefghijklmnopqrstuvwxyz',
  upper: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
  digits: '0123456789',
  symbols: '!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~',
};
const classNames = Object.keys(classes);
// Characters that read alike in many fonts or are hard to tell apart when
// said or typed: the strokes I l 1 | !, the rounds O 0 o, the quotes ` ' "
// and the small marks , . ; :
const lookAlikes = 'Il1|!O0o`\'",.;:';
const maxLength = 4096;
const maxWords = 64;

let wordlist = null;
function words() {
  if (!wordlist) ({ wordlist } = require('@scure/bip39/wordlists/english.js'));
  return wordlist;
}

function checkObject(value, what) {
  if (value === undefined) return {};
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new TypeError(`${what} must be an object`);
  return value;
}

function flag(options, key, fallback) {
  const value = options[key] ?? fallback;
  if (typeof value !== 'boolean') throw new TypeError(`options.${key} must be a boolean`);
  return value;
}

function wholeNumber(options, key, fallback, largest) {
  const value = options[key] ?? fallback;
  if (!Number.isInteger(value) || value < 1 || value > largest) {
    throw new RangeError(`options.${key} must be a whole number from 1 to ${largest}`);
  }
  return value;
}

// log2 of a positive BigInt, to the precision of a double.
function log2(count) {
  const bits = count.toString(2).length;
  if (bits <= 53) return Math.log2(Number(count));
  return bits - 53 + Math.log2(Number(count >> BigInt(bits - 53)));
}

// How many strings of length characters from sets (disjoint) hold at least
// one character of each: the sum over subsets S of the sets of
// (-1)^|S| (characters outside S)^length.
function countWithEach(sizes, length) {
  const total = sizes.reduce((sum, size) => sum + size, 0);
  let count = 0n;
  for (let subset = 0; subset < 1 << sizes.length; subset += 1) {
    let left = total;
    let odd = false;
    sizes.forEach((size, index) => {
      if (subset & (1 << index)) {
        left -= size;
        odd = !odd;
      }
    });
    const term = BigInt(left) ** BigInt(length);
    count += odd ? -term : term;
  }
  return count;
}

// The character sets of the chosen classes, look-alikes left out when asked.
function chosenSets(options) {
  const excluded = flag(options, 'excludeLookAlikes', false);
  const sets = classNames.filter((name) => flag(options, name, true))
    .map((name) => [...classes[name]].filter((char) => !excluded || !lookAlikes.includes(char)).join(''));
  if (sets.length === 0) throw new RangeError('options: choose at least one of lower, upper, digits, symbols');
  return sets;
}

// { password, entropy } (entropy in bits): options { length = 20, lower,
// upper, digits, symbols (each default true), excludeLookAlikes = false,
// requireEach = true }.
function generate(options) {
  const given = checkObject(options, 'options');
  const length = wholeNumber(given, 'length', 20, maxLength);
  const sets = chosenSets(given);
  const requireEach = flag(given, 'requireEach', true);
  if (requireEach && length < sets.length) {
    throw new RangeError(`options.length must be at least ${sets.length} to hold one of each chosen class`);
  }
  const alphabet = sets.join('');
  const count = requireEach ? countWithEach(sets.map((set) => set.length), length)
    : BigInt(alphabet.length) ** BigInt(length);
  for (;;) {
    const chars = new Array(length);
    for (let i = 0; i < length; i += 1) chars[i] = alphabet[randomInt(alphabet.length)];
    const password = chars.join('');
    chars.fill('');
    if (!requireEach || sets.every((set) => [...set].some((char) => password.includes(char)))) {
      return { password, entropy: log2(count) };
    }
  }
}

// { passphrase, entropy }: options { words = 6, separator = '-', capitalize
// = false (each word's first letter upper-case), digit = false (a digit
// after one of the words, both drawn) }. The separator holds no letter or
// digit and is not empty, so that every draw gives another passphrase and
// the entropy is exact.
function passphrase(options) {
  const given = checkObject(options, 'options');
  const count = wholeNumber(given, 'words', 6, maxWords);
  const separator = given.separator ?? '-';
  if (typeof separator !== 'string' || separator.length === 0 || separator.length > 8 || /[\p{L}\p{N}]/u.test(separator)) {
    throw new RangeError('options.separator must be 1 to 8 characters, none a letter or digit');
  }
  const capitalize = flag(given, 'capitalize', false);
  const digit = flag(given, 'digit', false);
  const list = words();
  const drawn = Array.from({ length: count }, () => {
    const word = list[randomInt(list.length)];
    return capitalize ? word[0].toUpperCase() + word.slice(1) : word;
  });
  let entropy = count * Math.log2(list.length);
  if (digit) {
    drawn[randomInt(count)] += String(randomInt(10));
    entropy += Math.log2(10 * count);
  }
  const text = drawn.join(separator);
  drawn.fill('');
  return { passphrase: text, entropy };
}

module.exports = { generate, passphrase, classes, lookAlikes, countWithEach, maxLength, maxWords };
