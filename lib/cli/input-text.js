'use strict';
// Reads a whole text from a file, or from standard input for "-". A text
// that is not UTF-8 is refused: replacing its bytes would store other text.
const fs = require('node:fs');
const { CliError, exitCodes } = require('./exit-codes');

const utf8 = new TextDecoder('utf-8', { fatal: true });

function decoded(bytes, where) {
  try {
    return utf8.decode(bytes);
  } catch {
    throw new CliError(exitCodes.badInput, 'not_utf8', `${where} is not UTF-8 text.`);
  }
}

async function readInputText(file, stdin, what = 'the texts') {
  if (file === '-') {
    if (stdin.isTTY) {
      throw new CliError(exitCodes.usage, 'no_input', `Give a file, or pipe ${what} into standard input.`);
    }
    const chunks = [];
    for await (const chunk of stdin) chunks.push(chunk);
    return decoded(Buffer.concat(chunks), 'Standard input');
  }
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (error) {
    throw new CliError(exitCodes.badInput, 'unreadable_file', `Cannot read ${file}: ${error.message}`);
  }
  return decoded(bytes, file);
}

module.exports = { readInputText };
