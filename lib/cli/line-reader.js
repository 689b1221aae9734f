'use strict';
// Hands out the lines of a stream one at a time, as they arrive, so that a
// script can pipe several answers (say, two passphrases) one per line. A
// line that is not UTF-8 is refused rather than read with its bytes replaced.
const { CliError, exitCodes } = require('./exit-codes');

const utf8 = new TextDecoder('utf-8', { fatal: true });
const NEWLINE = 0x0a;

class LineReader {
  constructor(stream) {
    this.stream = stream;
    this.buffer = Buffer.alloc(0);
    this.ended = false;
    this.failure = null;
    this.wake = null;
    stream.on('data', (chunk) => { this.buffer = Buffer.concat([this.buffer, chunk]); this.notify(); });
    stream.on('end', () => { this.ended = true; this.notify(); });
    stream.on('error', (error) => { this.failure = error; this.notify(); });
  }

  notify() {
    const wake = this.wake;
    this.wake = null;
    if (wake) wake();
  }

  // The next line without its line break, or null once the stream has ended.
  async nextLine() {
    for (;;) {
      if (this.failure) throw this.failure;
      const end = this.buffer.indexOf(NEWLINE);
      if (end >= 0 || (this.ended && this.buffer.length)) {
        const cut = end >= 0 ? end : this.buffer.length;
        const bytes = this.buffer.subarray(0, cut);
        this.buffer = this.buffer.subarray(cut + 1);
        let line;
        try {
          line = utf8.decode(bytes);
        } catch {
          throw new CliError(exitCodes.badInput, 'not_utf8', 'A line of standard input is not UTF-8.');
        } finally {
          bytes.fill(0);
        }
        return line.replace(/\r$/, '');
      }
      if (this.ended) return null;
      this.stream.resume();
      await new Promise((resolve) => { this.wake = resolve; });
    }
  }

  close() {
    this.stream.pause();
    this.stream.destroy();
  }
}

module.exports = { LineReader };
