'use strict';
// zxcvbn's estimate of how hard a password is to guess (@zxcvbn-ts with its
// English and common dictionaries), one estimator per thread. The
// dictionaries take about 0.15 s to load, so they load on first use.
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

// zxcvbn's full result for password; related strings (an entry's name, a
// username) count as words an attacker would try.
function estimate(password, related = []) {
  return loadEstimator().check(password, related.filter(Boolean));
}

module.exports = { estimate };
