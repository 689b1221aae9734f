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

// The word being typed at the end of a line, for completion: { start (its
// index in the line), text (unquoted), index (how many words come before) }.
function lastWord(line) {
  let start = line.length;
  let index = 0;
  let text = null;
  let quote = null;
  for (let i = 0; i < line.length; i += 1) {
    const char = line[i];
    if (text === null && !/\s/.test(char)) { start = i; text = ''; }
    if (quote === "'") {
      if (char === "'") quote = null; else text += char;
    } else if (char === '\\' && i + 1 < line.length && (quote === null || '"\\$`'.includes(line[i + 1]))) {
      text += line[i + 1];
      i += 1;
    } else if (quote === '"') {
      if (char === '"') quote = null; else text += char;
    } else if (char === "'" || char === '"') {
      quote = char;
    } else if (/\s/.test(char)) {
      if (text !== null) index += 1;
      text = null;
      start = line.length;
    } else {
      text += char;
    }
  }
  return { start, text: text ?? '', index };
}

// A word as the shell reads it back: as it is when that is safe, else in
// single quotes; `open` leaves the quote open, for a word still being typed.
function quotedWord(text, { open = false } = {}) {
  if (/^[\w@%+=:,./-]+$/.test(text)) return text;
  return `'${text.replace(/'/g, "'\\''")}${open ? '' : "'"}`;
}

module.exports = { commandWords, lastWord, quotedWord };
