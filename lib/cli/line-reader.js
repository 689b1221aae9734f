'use strict';
// Hands out the lines of a stream one at a time, as they arrive, so that a
// script can pipe several answers (say, two passphrases) one per line. A
// line that is not UTF-8 is refused rather than read with its bytes
// replaced, and so is a line longer than maxLineBytes. Each chunk is looked
// through once and joined once, so a long line costs time in its length.
const { CliError, exitCodes } = require('./exit-codes');

const utf8 = new TextDecoder('utf-8', { fatal: true });
const NEWLINE = 0x0a;
const maxLineBytes = 1024 * 1024;

const tooLong = (what) => new CliError(exitCodes.badInput, 'line_too_long',
  `A line of ${what} is longer than ${maxLineBytes / 1024 / 1024} MiB; nothing was done with it.`);

class LineReader {
  // what: the stream in messages; failure(error) turns a read error of it into the error to throw.
  constructor(stream, { what = 'standard input', failure = (error) => error } = {}) {
    this.stream = stream;
    this.what = what;
    this.chunks = []; // the bytes read and not handed out yet
    this.held = 0;
    this.lineEnd = null; // { chunk, at }: the first line break among them
    this.ended = false;
    this.failure = null;
    this.wake = null;
    stream.on('data', (chunk) => { this.take(chunk); this.notify(); });
    stream.on('end', () => { this.ended = true; this.notify(); });
    stream.on('error', (error) => { this.failure = failure(error); this.notify(); });
  }

  take(chunk) {
    this.chunks.push(chunk);
    this.held += chunk.length;
    if (this.lineEnd) return;
    const at = chunk.indexOf(NEWLINE);
    if (at >= 0) {
      this.lineEnd = { chunk: this.chunks.length - 1, at };
      this.stream.pause(); // the rest waits until the line is handed out
    } else if (this.held > maxLineBytes) {
      this.failure = tooLong(this.what);
      this.stream.pause();
    }
  }

  notify() {
    const wake = this.wake;
    this.wake = null;
    if (wake) wake();
  }

  // The held bytes up to the first line break (or all of them), the rest kept.
  cut() {
    const { chunks } = this;
    const { chunk: last, at } = this.lineEnd || { chunk: chunks.length - 1, at: chunks[chunks.length - 1].length };
    const bytes = Buffer.concat([...chunks.slice(0, last), chunks[last].subarray(0, at)]);
    const rest = [chunks[last].subarray(at + 1), ...chunks.slice(last + 1)].filter((chunk) => chunk.length)
      .map((chunk) => Buffer.from(chunk));
    for (const chunk of chunks) chunk.fill(0);
    this.chunks = [];
    this.held = 0;
    this.lineEnd = null;
    for (const chunk of rest) this.take(chunk);
    return bytes;
  }

  // The next line without its line break, or null once the stream has ended.
  async nextLine() {
    for (;;) {
      if (this.failure) throw this.failure;
      if (this.lineEnd || (this.ended && this.held)) {
        const bytes = this.cut();
        if (bytes.length > maxLineBytes) {
          bytes.fill(0);
          throw tooLong(this.what);
        }
        let line;
        try {
          line = utf8.decode(bytes);
        } catch {
          throw new CliError(exitCodes.badInput, 'not_utf8', `A line of ${this.what} is not UTF-8.`);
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

module.exports = { LineReader, maxLineBytes };
