#!/usr/bin/env node
'use strict';
// The terminal client; see docs/cli.md or `vault --help`.
const { run } = require('../lib/cli/main');
const { interimBackend } = require('../lib/cli/interim-vault');

const api = require('../lib/async');

run(process.argv.slice(2), {
  api,
  backend: interimBackend(api),
  stdin: process.stdin,
  stdout: process.stdout,
  stderr: process.stderr,
  env: process.env,
}).then((code) => { process.exitCode = code; });
