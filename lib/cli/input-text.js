'use strict';
// Reads a whole text from a file, or from standard input for "-".
const fs = require('node:fs');
const { CliError, exitCodes } = require('./exit-codes');

async function readInputText(file, stdin) {
  if (file === '-') {
    if (stdin.isTTY) {
      throw new CliError(exitCodes.usage, 'no_input', 'Give a file, or pipe the texts into standard input.');
    }
    const chunks = [];
    for await (const chunk of stdin) chunks.push(chunk);
    return Buffer.concat(chunks).toString('utf8');
  }
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new CliError(exitCodes.badInput, 'unreadable_file', `Cannot read ${file}: ${error.message}`);
  }
}

module.exports = { readInputText };
