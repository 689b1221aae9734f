'use strict';
// Where passphrases come from: typed on the terminal without echo, or one
// line each from standard input when that is not a terminal. Never from
// arguments or the environment.
const fs = require('node:fs');
const tty = require('node:tty');
const { CliError, exitCodes } = require('./exit-codes');
const { HiddenInput } = require('./hidden-input');
const { LineReader } = require('./line-reader');

class PassphraseSource {
  // stdinHoldsData: standard input carries something else (sync texts), so
  // passphrases must be typed on the controlling terminal.
  constructor({ stdin, stderr, stdinHoldsData = false }) {
    this.stdin = stdin;
    this.stderr = stderr;
    this.stdinHoldsData = stdinHoldsData;
    this.reader = null;
    this.openedTerminal = null;
  }

  get interactive() {
    return this.stdinHoldsData || Boolean(this.stdin.isTTY);
  }

  source() {
    if (this.reader) return this.reader;
    if (this.stdinHoldsData) {
      this.reader = this.openTerminal();
    } else if (this.stdin.isTTY) {
      this.reader = new HiddenInput(this.stdin, this.stderr);
    } else {
      const lines = new LineReader(this.stdin);
      this.reader = { read: () => lines.nextLine(), close: () => lines.close() };
    }
    return this.reader;
  }

  openTerminal() {
    let input;
    let output;
    try {
      input = new tty.ReadStream(fs.openSync('/dev/tty', 'r'));
      output = new tty.WriteStream(fs.openSync('/dev/tty', 'w'));
    } catch {
      throw new CliError(exitCodes.badInput, 'no_terminal',
        'Standard input carries data (texts, a file or notes), so passphrases must be typed on a terminal, and there is none. ' +
        'Give the data as a file instead.');
    }
    this.openedTerminal = { input, output };
    return new HiddenInput(input, output);
  }

  // One passphrase. On a terminal, `repeat` asks a second time and checks
  // that both agree; from a pipe, one line is one answer.
  async ask(prompt, { repeat = false, allowEmpty = false } = {}) {
    const reader = this.source();
    const value = await reader.read(`${prompt}: `);
    if (value === null) {
      throw new CliError(exitCodes.badInput, 'no_passphrase',
        `Standard input ended before the answer to "${prompt}".`);
    }
    if (!allowEmpty && value === '') {
      throw new CliError(exitCodes.badInput, 'empty_passphrase', 'The passphrase must not be empty.');
    }
    if (repeat && this.interactive) {
      const again = await reader.read(`${prompt} (again): `);
      if (again !== value) {
        throw new CliError(exitCodes.badInput, 'passphrase_mismatch', 'The two passphrases differ; nothing was changed.');
      }
    }
    return value;
  }

  // One line of text that is no secret: echoed on a terminal, one line of a
  // pipe otherwise; null when standard input has ended (or Ctrl-D on a terminal).
  async askText(prompt) {
    const reader = this.source();
    try {
      return await reader.read(prompt, { echo: true });
    } catch (error) {
      if (error.code === 'no_passphrase') return null;
      throw error;
    }
  }

  close() {
    if (this.reader) this.reader.close();
    if (this.openedTerminal) {
      this.openedTerminal.input.destroy();
      this.openedTerminal.output.destroy();
    }
  }
}

module.exports = { PassphraseSource };
