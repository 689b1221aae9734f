'use strict';
// The walkthrough that `make demo` runs: it tells its story, checks every
// step, fails loudly when the client misbehaves, and always cleans up.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const walkthrough = path.join(__dirname, '..', '..', 'examples', 'walkthrough.js');

function runWalkthrough(extraEnv = {}) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-walkthrough-test-'));
  try {
    const result = spawnSync(process.execPath, [walkthrough], {
      env: { ...process.env, TMPDIR: tmp, ...extraEnv(tmp) }, encoding: 'utf8',
    });
    return { ...result, leftBehind: fs.readdirSync(tmp).filter((name) => name.startsWith('vault-walkthrough-')) };
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

test('the walkthrough carries a database between two devices, restores a version and removes an entry on both', () => {
  const result = runWalkthrough(() => ({}));
  assert.equal(result.status, 0, result.stderr);
  for (const expected of ['laptop$ vault init personal', 'desktop$ vault import personal',
    'Push pending', 'Nothing to push', 'agree on all four entries', 'laptop$ vault history personal wifi',
    'laptop$ vault restore personal wifi 1', 'laptop$ vault rm personal shop', 'Removed: shop',
    'with the wifi password restored']) {
    assert.ok(result.stdout.includes(expected), expected);
  }
  assert.deepEqual(result.leftBehind, []);
});

test('the walkthrough stops with a clear message when a step does not do what it says', () => {
  // A client whose merge quietly does nothing.
  const result = runWalkthrough((tmp) => {
    const preload = path.join(tmp, 'silent-merge.js');
    fs.writeFileSync(preload, "if (process.argv[2] === 'merge') process.exit(0);\n");
    return { NODE_OPTIONS: `--require ${preload}` };
  });
  assert.equal(result.status, 1);
  assert.match(result.stderr, /walkthrough FAILED at step 6: the desktop's merge did not report a pending push/);
  assert.deepEqual(result.leftBehind, []);
});
