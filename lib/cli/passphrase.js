'use strict';
// Where passphrases come from: typed on the terminal without echo, one line
// each from standard input when that is not a terminal, or one line each
// from another file descriptor (--passphrase-fd). Never from arguments or
// the environment.
const fs = require('node:fs');
const tty = require('node:tty');
const { CliError, exitCodes } = require('./exit-codes');
const { HiddenInput } = require('./hidden-input');
const { LineReader } = require('./line-reader');

function lineSource(stream, options) {
  const lines = new LineReader(stream, options);
  return { read: () => lines.nextLine(), close: () => lines.close() };
}

class PassphraseSource {
  // stdinHoldsData: standard input carries something else (sync texts), so
  // passphrases must be typed on the controlling terminal, or come from
  // passphraseFd when that is given.
  constructor({ stdin, stderr, stdinHoldsData = false, passphraseFd = null }) {
    this.stdin = stdin;
    this.stderr = stderr;
    this.stdinHoldsData = stdinHoldsData;
    this.passphraseFd = passphraseFd;
    this.reader = null;
    this.fdReader = null;
    this.openedTerminal = null;
    // What Ctrl-C typed while no prompt waits does; the shell ends its own way.
    this.onInterrupt = () => process.exit(exitCodes.interrupted);
  }

  // Whether a person answers the passphrase prompts (so that they can be asked twice, or again).
  get interactive() {
    if (this.passphraseFd !== null) return false;
    return this.stdinHoldsData || Boolean(this.stdin.isTTY);
  }

  // Where answers that are no secret come from (notes, the shell's lines).
  source() {
    if (this.reader) return this.reader;
    if (this.stdinHoldsData) {
      this.reader = this.openTerminal();
    } else if (this.stdin.isTTY) {
      this.reader = new HiddenInput(this.stdin, this.stderr, () => this.onInterrupt());
    } else {
      this.reader = lineSource(this.stdin);
    }
    return this.reader;
  }

  secretSource() {
    if (this.passphraseFd === null) return this.source();
    if (!this.fdReader) {
      const fd = this.passphraseFd;
      const failure = (error) => new CliError(exitCodes.usage, 'bad_passphrase_fd',
        `Cannot read passphrases from file descriptor ${fd}: ${error.message}`);
      this.fdReader = lineSource(fs.createReadStream(null, { fd }), { what: `file descriptor ${fd}`, failure });
    }
    return this.fdReader;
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
        'Give the data as a file instead, or the passphrases on another file descriptor (--passphrase-fd).');
    }
    this.openedTerminal = { input, output };
    return new HiddenInput(input, output, () => this.onInterrupt());
  }

  async readSecret(reader, prompt, allowEmpty) {
    const value = await reader.read(`${prompt}: `);
    if (value === null) {
      throw new CliError(exitCodes.badInput, 'no_passphrase',
        `${this.passphraseFd === null ? 'Standard input' : `File descriptor ${this.passphraseFd}`} ended before the answer to "${prompt}".`);
    }
    if (!allowEmpty && value === '') {
      throw new CliError(exitCodes.badInput, 'empty_passphrase', 'The passphrase must not be empty.');
    }
    return value;
  }

  // One passphrase. On a terminal, `repeat` asks a second time and checks
  // that both agree; from a pipe, one line is one answer. `accept(value,
  // interactive)` may turn an answer down, which is then asked again.
  async ask(prompt, { repeat = false, allowEmpty = false, accept = () => true } = {}) {
    const reader = this.secretSource();
    let value;
    do value = await this.readSecret(reader, prompt, allowEmpty); while (!accept(value, this.interactive));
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
  async askText(prompt, options = {}) {
    const reader = this.source();
    try {
      return await reader.read(prompt, { ...options, echo: true });
    } catch (error) {
      if (error.code === 'no_passphrase') return null;
      throw error;
    }
  }

  close() {
    if (this.reader) this.reader.close();
    if (this.fdReader) this.fdReader.close();
    if (this.openedTerminal) {
      this.openedTerminal.input.destroy();
      this.openedTerminal.output.destroy();
    }
  }
}

module.exports = { PassphraseSource };
