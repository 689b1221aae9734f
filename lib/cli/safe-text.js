'use strict';
// Text from a database is shown escaped, so that a name or note holding an
// escape sequence cannot recolour, retitle or rewrite the terminal, and a
// name holding a line break cannot pass for two names. Entry names that
// people type or import may hold no such characters at all.
const { CliError, exitCodes } = require('./exit-codes');

// C0 and C1 controls, DEL, the line and paragraph separators, and the
// bidirectional overrides and isolates that reorder what follows them.
const unsafe = /[\x00-\x1f\x7f-\x9f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g;
const named = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\x1b': '\\e' };

function escapeOne(char) {
  if (named[char]) return named[char];
  const code = char.charCodeAt(0);
  return code < 0x100 ? `\\x${code.toString(16).padStart(2, '0')}` : `\\u${code.toString(16).padStart(4, '0')}`;
}

// The text with every unsafe character as a visible escape. Backslashes stay
// single, so that a listed name can be given back to show as it is.
function escaped(text) {
  return String(text).replace(unsafe, escapeOne);
}

// Multi-line text (notes): each line escaped on its own.
function escapedLines(text) {
  return String(text).split('\n').map(escaped);
}

const hasUnsafe = (text) => new RegExp(unsafe.source).test(text);

// Node turns bytes that are not UTF-8 into U+FFFD; no name should hold it.
const notUtf8 = (text) => text.includes('\ufffd');

function checkEntryName(name, what = 'An entry name') {
  if (name === '') throw new CliError(exitCodes.badInput, 'invalid_entry_name', `${what} must not be empty.`);
  if (notUtf8(name)) {
    throw new CliError(exitCodes.badInput, 'not_utf8', `${what} must be UTF-8: "${escaped(name)}" is not.`);
  }
  if (hasUnsafe(name)) {
    throw new CliError(exitCodes.badInput, 'invalid_entry_name',
      `${what} may not hold control characters: "${escaped(name)}".`);
  }
  return name;
}

module.exports = { escaped, escapedLines, hasUnsafe, notUtf8, checkEntryName };
