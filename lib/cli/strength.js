'use strict';
// How hard a password is to guess, by zxcvbn's estimate (@zxcvbn-ts with its
// English and common dictionaries). Loaded only when asked: the dictionaries
// take about 0.15 s to load, which other commands need not pay.
const words = ['very weak', 'weak', 'fair', 'strong', 'very strong'];

let estimator = null;

function loadEstimator() {
  if (!estimator) {
    const { ZxcvbnFactory } = require('@zxcvbn-ts/core');
    const common = require('@zxcvbn-ts/language-common');
    const english = require('@zxcvbn-ts/language-en');
    estimator = new ZxcvbnFactory({
      translations: english.translations,
      graphs: common.adjacencyGraphs,
      dictionary: { ...common.dictionary, ...english.dictionary },
    });
  }
  return estimator;
}

// { score 0-4, words, crack_time, warning } for the password; `related`
// (the entry's name, the username) count as words an attacker would try.
function strengthOf(password, related = []) {
  const result = loadEstimator().check(password, related.filter(Boolean));
  return {
    score: result.score,
    words: words[result.score],
    crack_time: result.crackTimes.offlineSlowHashingXPerSecond.display,
    warning: result.feedback.warning || null,
  };
}

function strengthWords({ score, words: said, crack_time: time, warning }) {
  return `Strength: ${said} (${score} of 4; about ${time} to guess offline)${warning ? `. ${warning}` : ''}`;
}

module.exports = { strengthOf, strengthWords };
