'use strict';
// Hands out the lines of a stream one at a time, as they arrive, so that a
// script can pipe several answers (say, two passphrases) one per line.
class LineReader {
  constructor(stream) {
    this.stream = stream;
    this.buffer = '';
    this.ended = false;
    this.failure = null;
    this.wake = null;
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => { this.buffer += chunk; this.notify(); });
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
      const end = this.buffer.indexOf('\n');
      if (end >= 0 || (this.ended && this.buffer)) {
        const cut = end >= 0 ? end : this.buffer.length;
        const line = this.buffer.slice(0, cut).replace(/\r$/, '');
        this.buffer = this.buffer.slice(cut + 1);
        return line;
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
