#!/usr/bin/env node
'use strict';
// The terminal client; see docs/cli.md or `vault --help`.
const { run } = require('../lib/cli/main');

run(process.argv.slice(2), {
  api: require('../lib/async'),
  backend: require('../lib/vault'),
  stdin: process.stdin,
  stdout: process.stdout,
  stderr: process.stderr,
  env: process.env,
}).then((code) => { process.exitCode = code; });
