'use strict';
// Reads lines from a terminal in raw mode without echoing them. Raw mode
// stays on from the first prompt until close(), so keys typed ahead while a
// key is derived are kept for the next prompt rather than echoed.
const { CliError, exitCodes } = require('./exit-codes');
const { maxLineBytes } = require('./line-reader');

const ENTER = new Set(['\r', '\n']);
const ERASE = new Set(['\x7f', '\b']);
const CTRL_C = '\x03';
const CTRL_D = '\x04';
const CTRL_U = '\x15';
const TAB = '\t';
const ESCAPE = '\x1b';

const interrupted = () => new CliError(exitCodes.interrupted, 'interrupted', 'Interrupted.');
const notUtf8 = () => new CliError(exitCodes.badInput, 'not_utf8', 'The terminal sent bytes that are not UTF-8.');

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
    this.decoder = new TextDecoder('utf-8', { fatal: true });
    this.badBytes = false;
    this.onData = (bytes) => {
      let text;
      try {
        text = this.decoder.decode(bytes, { stream: true });
      } catch {
        this.decoder = new TextDecoder('utf-8', { fatal: true });
        this.badBytes = true;
        this.drain();
        return;
      }
      // Every answer ended its line, so nothing is left to end; a spinner
      // clears its own line as the process exits.
      if (!this.waiting && text.includes(CTRL_C)) {
        this.close();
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
    this.input.on('data', this.onData);
    this.input.resume();
  }

  // One line; `echo` shows it as it is typed (for text that is no secret).
  // With echo, `complete(line)` may give Tab its completion of the last
  // word: { start, word, choices } (see completeWord), or null.
  read(prompt, { echo = false, complete = null } = {}) {
    this.listen();
    this.output.write(prompt);
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject, chars: [], inEscape: false, echo, prompt, complete: echo ? complete : null };
      this.drain();
    });
  }

  // Tab: the last word from `start` becomes `word`; when that adds nothing
  // and there are several `choices`, they are listed and the line shown again.
  completeWord(waiting) {
    const line = waiting.chars.join('');
    const completion = waiting.complete(line);
    if (!completion) return;
    const { start, word, choices = [] } = completion;
    if (word !== line.slice(start)) {
      this.output.write('\b \b'.repeat([...line.slice(start)].length) + word);
      waiting.chars.splice([...line.slice(0, start)].length, Infinity, ...word);
    } else if (choices.length > 1) {
      this.output.write(`\n${choices.join('  ')}\n${waiting.prompt}${line}`);
    }
  }

  answer(settle, value) {
    this.waiting = null;
    this.output.write('\n');
    settle(value);
  }

  drain() {
    const waiting = this.waiting;
    if (!waiting) return;
    if (this.badBytes) {
      this.badBytes = false;
      this.pending = '';
      this.answer(waiting.reject, notUtf8());
      return;
    }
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
        if (chars.pop() !== undefined && waiting.echo) this.output.write('\b \b');
      } else if (key === TAB && waiting.complete) {
        this.completeWord(waiting);
      } else if (key === CTRL_U) {
        if (waiting.echo) this.output.write('\b \b'.repeat(chars.length));
        chars.length = 0;
      } else if (key >= ' ') {
        chars.push(key);
        if (waiting.echo) this.output.write(key);
        if (chars.length > maxLineBytes) {
          this.pending = '';
          this.answer(waiting.reject, new CliError(exitCodes.badInput, 'line_too_long',
            `The line typed is longer than ${maxLineBytes} characters; nothing was done with it.`));
          return;
        }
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
