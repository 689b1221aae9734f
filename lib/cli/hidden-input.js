'use strict';
// Reads lines from a terminal in raw mode without echoing them. Raw mode
// stays on from the first prompt until close(), so keys typed ahead while a
// key is derived are kept for the next prompt rather than echoed.
const { CliError, exitCodes } = require('./exit-codes');

const ENTER = new Set(['\r', '\n']);
const ERASE = new Set(['\x7f', '\b']);
const CTRL_C = '\x03';
const CTRL_D = '\x04';
const CTRL_U = '\x15';
const ESCAPE = '\x1b';

const interrupted = () => new CliError(exitCodes.interrupted, 'interrupted', 'Interrupted.');

class HiddenInput {
  // onInterrupt runs for Ctrl-C typed while no prompt waits (raw mode turns
  // off the terminal's own SIGINT).
  constructor(input, output, onInterrupt = () => process.exit(exitCodes.interrupted)) {
    this.input = input;
    this.output = output;
    this.onInterrupt = onInterrupt;
    this.pending = '';
    this.waiting = null;
    this.listening = false;
    this.onData = (text) => {
      if (!this.waiting && text.includes(CTRL_C)) {
        this.close();
        this.output.write('\n');
        this.onInterrupt();
        return;
      }
      this.pending += text;
      this.drain();
    };
  }

  listen() {
    if (this.listening) return;
    this.listening = true;
    this.input.setRawMode(true);
    this.input.setEncoding('utf8');
    this.input.on('data', this.onData);
    this.input.resume();
  }

  read(prompt) {
    this.listen();
    this.output.write(prompt);
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject, chars: [], inEscape: false };
      this.drain();
    });
  }

  answer(settle, value) {
    this.waiting = null;
    this.output.write('\n');
    settle(value);
  }

  drain() {
    const waiting = this.waiting;
    if (!waiting) return;
    const keys = [...this.pending];
    this.pending = '';
    const { chars } = waiting;
    for (let i = 0; i < keys.length; i += 1) {
      const key = keys[i];
      if (waiting.inEscape) {
        // An escape sequence (arrow keys and the like) ends with a letter or ~.
        if (/[A-Za-z~]/.test(key)) waiting.inEscape = false;
      } else if (key === ESCAPE) {
        waiting.inEscape = true;
      } else if (ENTER.has(key)) {
        this.pending = keys.slice(i + 1).join('');
        this.answer(waiting.resolve, chars.join(''));
        return;
      } else if (key === CTRL_C) {
        this.answer(waiting.reject, interrupted());
        return;
      } else if (key === CTRL_D && chars.length === 0) {
        this.answer(waiting.reject, new CliError(exitCodes.badInput, 'no_passphrase', 'No passphrase was typed.'));
        return;
      } else if (ERASE.has(key)) {
        chars.pop();
      } else if (key === CTRL_U) {
        chars.length = 0;
      } else if (key >= ' ') {
        chars.push(key);
      }
    }
  }

  close() {
    if (!this.listening) return;
    this.listening = false;
    this.input.removeListener('data', this.onData);
    this.input.setRawMode(false);
    this.input.pause();
  }
}

module.exports = { HiddenInput };
