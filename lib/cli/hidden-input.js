'use strict';
// Reads one line from a terminal in raw mode without echoing it. Keys typed
// ahead of Enter are kept for the next prompt.
const { CliError, exitCodes } = require('./exit-codes');

const ENTER = new Set(['\r', '\n']);
const ERASE = new Set(['\x7f', '\b']);
const CTRL_C = '\x03';
const CTRL_D = '\x04';
const CTRL_U = '\x15';
const ESCAPE = '\x1b';

class HiddenInput {
  constructor(input, output) {
    this.input = input;
    this.output = output;
    this.typedAhead = '';
  }

  read(prompt) {
    const { input, output } = this;
    // Raw mode first, so that no key typed after the prompt shows is echoed.
    input.setRawMode(true);
    output.write(prompt);
    return new Promise((resolve, reject) => {
      const chars = [];
      let inEscape = false;
      const finish = (error, value, rest) => {
        input.removeListener('data', onData);
        input.setRawMode(false);
        input.pause();
        this.typedAhead = rest;
        output.write('\n');
        if (error) reject(error); else resolve(value);
      };
      const onData = (text) => {
        const keys = [...text];
        for (let i = 0; i < keys.length; i += 1) {
          const key = keys[i];
          const rest = () => keys.slice(i + 1).join('');
          if (inEscape) {
            // An escape sequence (arrow keys and the like) ends with a letter or ~.
            if (/[A-Za-z~]/.test(key)) inEscape = false;
          } else if (key === ESCAPE) {
            inEscape = true;
          } else if (ENTER.has(key)) {
            return finish(null, chars.join(''), rest());
          } else if (key === CTRL_C) {
            return finish(new CliError(exitCodes.interrupted, 'interrupted', 'Interrupted.'), null, '');
          } else if (key === CTRL_D && chars.length === 0) {
            return finish(new CliError(exitCodes.badInput, 'no_passphrase', 'No passphrase was typed.'), null, '');
          } else if (ERASE.has(key)) {
            chars.pop();
          } else if (key === CTRL_U) {
            chars.length = 0;
          } else if (key >= ' ') {
            chars.push(key);
          }
        }
        return undefined;
      };
      input.setEncoding('utf8');
      input.on('data', onData);
      input.resume();
      if (this.typedAhead) onData(this.typedAhead);
    });
  }

  close() {
    this.input.pause();
  }
}

module.exports = { HiddenInput };
