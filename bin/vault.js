#!/usr/bin/env node
'use strict';
// The terminal client; see docs/cli.md or `vault --help`.
const argv = process.argv.slice(2);

function start() {
  const { run } = require('../lib/cli/main');
  const { endsQuietly } = require('../lib/cli/closed-output');
  const io = {
    stdin: process.stdin,
    stdout: process.stdout,
    stderr: process.stderr,
    env: process.env,
    // The module loads when a command first uses it, not for --help.
    get api() { return require('../lib/async'); },
    get backend() { return require('../lib/vault'); },
  };
  const outputClosed = endsQuietly(process.stdout, process.stderr);
  run(argv, io).then((code) => { process.exitCode = code; });
  // A write can fail after the command has ended as well as before.
  process.on('exit', () => { process.exitCode = outputClosed() ?? process.exitCode; });
}

if (argv.length === 1 && ['--version', '-V'].includes(argv[0])) {
  // The version alone needs nothing else loaded.
  process.stdout.write(`${require('../package.json').version}\n`);
} else {
  start();
}
