'use strict';
// What the client prints: words for people, or with --json one JSON value on
// standard output for scripts. Notes, warnings and errors go to standard error.
const { styler } = require('./style');

class Output {
  constructor({ stdout, stderr, env, json }) {
    this.stdout = stdout;
    this.stderr = stderr;
    this.json = json;
    this.styleErr = styler(stderr, env);
    this.styleOut = styler(stdout, env);
  }

  // One result: `words` (a line or lines) for people, `value` for --json.
  result(words, value) {
    if (this.json) this.stdout.write(`${JSON.stringify(value)}\n`);
    else if (words !== '') this.stdout.write(words.endsWith('\n') ? words : `${words}\n`);
  }

  // A message beside the result, for people: never on standard output.
  note(message) {
    this.stderr.write(`${message}\n`);
  }

  warn(message) {
    this.stderr.write(`${this.styleErr('yellow', 'warning:')} ${message}\n`);
  }

  error(error) {
    if (this.json) {
      this.stdout.write(`${JSON.stringify({ error: { code: error.code, message: error.message, exit_code: error.exitCode } })}\n`);
    }
    this.stderr.write(`${this.styleErr('red', 'error:')} ${error.message}\n`);
  }

  bold(text) {
    return this.styleOut('bold', text);
  }
}

module.exports = { Output };
