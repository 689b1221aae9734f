'use strict';
// Splits a command line of `vault shell` into words as a POSIX shell would
// quote them ('single', "double", backslash), and nothing more: no variables,
// globs or operators, so that a line means only what it says.
const { CliError, exitCodes } = require('./exit-codes');

function commandWords(line) {
  const words = [];
  let word = null;
  let quote = null;
  for (let i = 0; i < line.length; i += 1) {
    const char = line[i];
    if (quote === "'") {
      if (char === "'") quote = null; else word += char;
    } else if (char === '\\' && i + 1 < line.length && (quote === null || '"\\$`'.includes(line[i + 1]))) {
      word = (word ?? '') + line[i + 1];
      i += 1;
    } else if (quote === '"') {
      if (char === '"') quote = null; else word += char;
    } else if (char === "'" || char === '"') {
      quote = char;
      word = word ?? '';
    } else if (/\s/.test(char)) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? '') + char;
    }
  }
  if (quote) throw new CliError(exitCodes.usage, 'unclosed_quote', `A ${quote} quote is not closed.`);
  if (word !== null) words.push(word);
  return words;
}

module.exports = { commandWords };
