'use strict';
// A new master passphrase (init, passwd), with zxcvbn's estimate of it: one
// weaker than "fair" is warned about and, when a person types it, asked
// again, unless --force. A script's answer (a pipe, --passphrase-fd) cannot
// be asked again, so it gets the warning and stands.
const { strengthOf, strengthWords } = require('./strength');

const weakestAccepted = 2;

function askNewPassphrase({ passphrases, output }, db, { force = false } = {}) {
  const accept = (passphrase, interactive) => {
    if (force) return true;
    const strength = strengthOf(passphrase, [db]);
    if (strength.score >= weakestAccepted) return true;
    const words = strengthWords(strength);
    output.warn(`A weak master passphrase. ${words}${words.endsWith('.') ? '' : '.'}`);
    if (!interactive) return true;
    output.note('Type a stronger one (several words work well), or run the command with --force to keep a weak one.');
    return false;
  };
  return passphrases.ask(`New passphrase for ${db}`, { repeat: true, accept });
}

const addForceOption = (command) => command.option('--force', 'accept a weak new passphrase without asking again');

module.exports = { askNewPassphrase, addForceOption };
