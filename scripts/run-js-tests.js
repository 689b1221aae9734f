'use strict';
// Runs the node:test suite with HOME and XDG_DATA_HOME pointing into a
// throwaway directory, so that no test can reach a real home directory.
// Each test file still makes its own fresh storage root (tests/js/support.js).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const sandbox = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-js-tests-'));
const env = { ...process.env, HOME: sandbox, XDG_DATA_HOME: path.join(sandbox, 'data') };
const testDir = path.join(__dirname, '..', 'tests', 'js');
const files = fs.readdirSync(testDir)
  .filter((name) => name.endsWith('.test.js'))
  .map((name) => path.join(testDir, name));

const result = spawnSync(process.execPath, ['--test', ...files], { stdio: 'inherit', env });
fs.rmSync(sandbox, { recursive: true, force: true });
process.exit(result.status ?? 1);
