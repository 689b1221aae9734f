'use strict';
// Text from a database is shown escaped, so that a name or note holding an
// escape sequence cannot recolour, retitle or rewrite the terminal, a name
// holding a line break cannot pass for two names, and two different names
// never look alike: the escaping is reversible (a backslash is shown as
// \\) and characters that show nothing are shown as escapes. Entry names
// that people type or import may hold no controls at all.
const { CliError, exitCodes } = require('./exit-codes');

// C0 and C1 controls, DEL, the line and paragraph separators, and the
// bidirectional overrides and isolates that reorder what follows them:
// refused in the names people give.
const unsafe = /[\x00-\x1f\x7f-\x9f\u2028\u2029\u202a-\u202e\u2066-\u2069]/;
// Shown escaped: those, the backslash, format characters (U+200B, U+200E,
// U+00AD, U+FEFF...), others that show nothing (variation selectors,
// fillers), spaces other than U+0020, and lone surrogates.
const shownEscaped = /[\x00-\x1f\x7f-\x9f\\\p{Cf}\p{Zl}\p{Zp}\p{Cs}\p{Default_Ignorable_Code_Point}\p{Zs}]/gu;
const named = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\x1b': '\\e', '\\': '\\\\', ' ': ' ' };

function escapeOne(char) {
  if (named[char]) return named[char];
  const code = char.codePointAt(0);
  if (code < 0x100) return `\\x${code.toString(16).padStart(2, '0')}`;
  return code < 0x10000 ? `\\u${code.toString(16).padStart(4, '0')}` : `\\u{${code.toString(16)}}`;
}

// The text with every character that is unsafe, or shows nothing, as a
// visible escape, and every backslash doubled: different texts never show alike.
function escaped(text) {
  return String(text).replace(shownEscaped, escapeOne);
}

// Multi-line text (notes): each line escaped on its own.
function escapedLines(text) {
  return String(text).split('\n').map(escaped);
}

const hasUnsafe = (text) => unsafe.test(text);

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
