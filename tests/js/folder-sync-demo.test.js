'use strict';
// The folder sync demo that `make demo` runs: two devices, one folder, the
// same entries on both at the end, nothing left in the temporary directory.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { skipOnWindows } = require('./support');

test('the folder sync demo joins a second device and ends with the same entries on both',
  skipOnWindows('each device needs a storage root of its own'), () => {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-folder-sync-test-'));
    try {
      const result = spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'examples', 'folder-sync.js')],
        { env: { ...process.env, TMPDIR: tmp }, encoding: 'utf8' });
      assert.equal(result.status, 0, result.stdout + result.stderr);
      for (const expected of ['desktop$ vault sync personal Sync --device-name desktop', 'merged; added: bank',
        'merged; added: wifi', 'Both devices hold the same three entries.']) {
        assert.ok(result.stdout.includes(expected), expected);
      }
      assert.deepEqual(fs.readdirSync(tmp), []);
    } finally {
      fs.rmSync(tmp, { recursive: true, force: true });
    }
  });
