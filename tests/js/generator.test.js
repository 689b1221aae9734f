'use strict';
// Passwords people can type and word passphrases: draws uniform over exactly
// the strings allowed (chi-square at p = 1e-9 on fixed samples, so a biased
// draw fails and a fair one practically never does), every chosen class in
// each password, no look-alike, the entropy exact for cases small enough
// to count, and passphrase words from BIP39's English list.
const test = require('node:test');
const assert = require('node:assert/strict');
const { wordlist } = require('@scure/bip39/wordlists/english.js');
const bridgeVault = require('../../lib/vault');
const { generate, passphrase } = bridgeVault;
const { classes, lookAlikes } = require('../../lib/generator');

// The chi-square bound that a fair draw exceeds with probability about 1e-9
// (Wilson and Hilferty's approximation, z = 6).
function chiSquareBound(degrees) {
  const z = 6;
  return degrees * (1 - 2 / (9 * degrees) + z * Math.sqrt(2 / (9 * degrees))) ** 3;
}

function chiSquare(counts, cells, samples) {
  const expected = samples / cells;
  let sum = (cells - counts.size) * expected;
  for (const count of counts.values()) sum += (count - expected) ** 2 / expected;
  return sum;
}

function tally(values) {
  const counts = new Map();
  for (const value of values) counts.set(value, (counts.get(value) || 0) + 1);
  return counts;
}

// Every string of length over alphabet, by brute force.
function* strings(alphabet, length) {
  if (length === 0) {
    yield '';
    return;
  }
  for (const rest of strings(alphabet, length - 1)) for (const char of alphabet) yield rest + char;
}

const without = (set) => [...set].filter((char) => !lookAlikes.includes(char)).join('');
const only = (...names) => Object.fromEntries(Object.keys(classes).map((name) => [name, names.includes(name)]));

test('the entropy is log2 of the exact count of the strings allowed', () => {
  const cases = [
    [{ length: 3, ...only('digits') }, [classes.digits]],
    [{ length: 3, ...only('upper', 'digits'), excludeLookAlikes: true }, [without(classes.upper), without(classes.digits)]],
    [{ length: 3, ...only('digits', 'symbols'), excludeLookAlikes: true }, [without(classes.digits), without(classes.symbols)]],
    [{ length: 3, ...only('digits', 'symbols') }, [classes.digits, classes.symbols]],
    [{ length: 3, ...only('upper', 'digits'), requireEach: false }, [classes.upper + classes.digits]],
  ];
  for (const [options, sets] of cases) {
    let allowed = 0;
    for (const candidate of strings(sets.join(''), options.length)) {
      if (sets.every((set) => [...set].some((char) => candidate.includes(char)))) allowed += 1;
    }
    const { entropy } = generate(options);
    assert.ok(Math.abs(entropy - Math.log2(allowed)) < 1e-9, `${JSON.stringify(options)}: ${entropy} for ${allowed}`);
  }
  assert.ok(Math.abs(generate({ length: 20, ...only('lower'), requireEach: false }).entropy - 20 * Math.log2(26)) < 1e-9);
  assert.equal(passphrase({ words: 7 }).entropy, 77);
});

test('each allowed string is equally likely, with one of each chosen class and no look-alike', () => {
  // 32^3 - 24^3 - 8^3 = 18,432 strings hold an upper-case letter and a digit, look-alikes left out.
  const options = { length: 3, ...only('upper', 'digits'), excludeLookAlikes: true };
  const samples = 200_000;
  const drawn = Array.from({ length: samples }, () => generate(options).password);
  const counts = tally(drawn);
  for (const password of counts.keys()) {
    assert.match(password, /^(?=.*[A-Z])(?=.*[2-9])[A-HJ-NP-Z2-9]{3}$/);
  }
  assert.ok(chiSquare(counts, 18_432, samples) < chiSquareBound(18_431));

  // Every character of all four classes, drawn alike at every position.
  const long = Array.from({ length: 5000 }, () => generate({ length: 40, excludeLookAlikes: true }).password);
  const alphabet = without(Object.values(classes).join(''));
  for (const password of long) {
    assert.equal(password.length, 40);
    for (const set of Object.values(classes)) assert.ok([...without(set)].some((char) => password.includes(char)));
    for (const char of lookAlikes) assert.ok(!password.includes(char), `${char} in a password`);
  }
  const characters = tally(long.join(''));
  assert.ok(chiSquare(characters, alphabet.length, 5000 * 40) < chiSquareBound(alphabet.length - 1));
});

test('passphrases: words of the list, drawn alike, with the separator, capitals and a digit asked for', () => {
  const plain = passphrase({ words: 5, separator: ' ' });
  const words = plain.passphrase.split(' ');
  assert.equal(words.length, 5);
  for (const word of words) assert.ok(wordlist.includes(word), word);

  const styled = passphrase({ words: 4, separator: '.', capitalize: true, digit: true });
  assert.match(styled.passphrase, /^([A-Z][a-z]+\d?\.){3}[A-Z][a-z]+\d?$/);
  assert.equal(styled.passphrase.match(/\d/g).length, 1);
  assert.equal(styled.entropy, 44 + Math.log2(40));

  const samples = 20_000;
  const drawn = tally(Array.from({ length: samples }, () => passphrase({ words: 6 }).passphrase.split('-')).flat());
  assert.equal(drawn.size <= 2048 && [...drawn.keys()].every((word) => wordlist.includes(word)), true);
  assert.ok(chiSquare(drawn, 2048, samples * 6) < chiSquareBound(2047));
});

test('options out of range are refused before anything is drawn', () => {
  const refused = [
    [() => generate({ length: 0 }), RangeError],
    [() => generate({ length: 3 }), RangeError], // four classes cannot fit in three characters
    [() => generate({ ...only() }), RangeError],
    [() => generate({ upper: 'yes' }), TypeError],
    [() => passphrase({ words: 0 }), RangeError],
    [() => passphrase({ separator: '' }), RangeError],
    [() => passphrase({ separator: 'x' }), RangeError],
    [() => passphrase({ separator: '1' }), RangeError],
    [() => generate('long'), TypeError],
  ];
  for (const [call, kind] of refused) assert.throws(call, kind, call.toString());
});
