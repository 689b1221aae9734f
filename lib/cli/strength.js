'use strict';
// How hard a password is to guess, as zxcvbn scores it: a typed password by
// zxcvbn's own estimate (lib/password-strength.js), a generated one by the
// guesses its draw takes, which the generator's length and set give exactly.
// The dictionaries load only for a typed password.
const { estimate } = require('../password-strength');

const words = ['very weak', 'weak', 'fair', 'strong', 'very strong'];

// zxcvbn's scale: guesses below each bound (plus its delta of 5) score 0, 1, 2, 3; above, 4.
const scoreBounds = [1e3, 1e6, 1e8, 1e10];
// zxcvbn's offline slow-hashing attacker, the one these figures quote.
const guessesPerSecond = 1e4;
const units = [['second', 1], ['minute', 60], ['hour', 3600], ['day', 86400], ['month', 86400 * 31],
  ['year', 86400 * 31 * 12], ['century', 86400 * 31 * 12 * 100]];

// { score 0-4, words, crack_time, warning } for a typed password; `related`
// (the entry's name, the username) count as words an attacker would try.
function strengthOf(password, related = []) {
  const result = estimate(password, related);
  return {
    score: result.score,
    words: words[result.score],
    crack_time: result.crackTimes.offlineSlowHashingXPerSecond.display,
    warning: result.feedback.warning || null,
  };
}

// zxcvbn's words for a number of seconds.
function timeWords(seconds) {
  const next = units.findIndex(([, length]) => seconds < length);
  if (next === 0) return 'less than a second';
  if (next < 0) return 'centuries';
  const [unit, length] = units[next - 1];
  const count = Math.round(seconds / length);
  return `${count} ${unit}${count === 1 ? '' : 's'}`;
}

// The strength of a password of `length` bytes, each drawn at random from
// the bytes of `characters` (so a character given twice is drawn twice as
// often): the guesses of the likeliest password.
function generatedStrength(length, characters) {
  const counts = new Map();
  for (const char of characters) counts.set(char, (counts.get(char) || 0) + 1);
  const bitsPerCharacter = Math.log2(characters.length / Math.max(...counts.values()));
  return strengthOfGuesses(2 ** (bitsPerCharacter * length));
}

// The strength of a secret drawn uniformly from 2^bits equally likely ones.
function strengthFromEntropy(bits) {
  return strengthOfGuesses(2 ** bits);
}

function strengthOfGuesses(guesses) {
  const score = scoreBounds.filter((bound) => guesses >= bound + 5).length;
  return { score, words: words[score], crack_time: timeWords(guesses / guessesPerSecond), warning: null };
}

function strengthWords({ score, words: said, crack_time: time, warning }) {
  return `Strength: ${said} (${score} of 4; about ${time} to guess offline)${warning ? `. ${warning}` : ''}`;
}

module.exports = { strengthOf, generatedStrength, strengthFromEntropy, strengthWords };
