'use strict';
// Named imports from ES modules work at run time for all three entry points,
// resolved through the package's own "exports", and give the very functions
// that require() gives.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { root } = require('./support');

const packageRoot = path.join(__dirname, '..', '..');

test('import { ... } from each entry point gives the functions require() gives', () => {
  const script = `
    import { createRequire } from 'node:module';
    import { createDB, fetchEntries, readData } from 'bridge';
    import * as whole from 'bridge';
    import { checkKey, mergeDb } from 'bridge/async';
    import * as wholeAsync from 'bridge/async';
    import { open, create, Vault } from 'bridge/vault';
    const require = createRequire(import.meta.url);
    const same = createDB === require('bridge').createDB && checkKey === require('bridge/async').checkKey &&
      open === require('bridge/vault').open;
    const names = Object.keys(whole).filter((key) => key !== 'default').sort();
    const asyncNames = Object.keys(wholeAsync).filter((key) => key !== 'default').sort();
    const created = createDB('/esm', 'pass');
    const vault = await open('/esm', 'pass');
    await vault.add({ name: 'mail' });
    console.log(JSON.stringify({ same, names, asyncNames, created, listed: fetchEntries('/esm', 'pass'),
      opens: await checkKey('/esm', 'pass'), kinds: [typeof readData, typeof mergeDb, typeof create],
      isVault: vault instanceof Vault }));`;
  const child = spawnSync(process.execPath, ['--input-type=module', '-e', script],
    { cwd: packageRoot, encoding: 'utf8', env: { ...process.env, XDG_DATA_HOME: root } });
  assert.equal(child.status, 0, child.stderr);
  const answer = JSON.parse(child.stdout);
  assert.equal(answer.same, true);
  assert.deepEqual(answer.names, Object.keys(require('../..')).sort());
  assert.deepEqual(answer.asyncNames, answer.names);
  assert.equal(answer.created, true);
  assert.deepEqual(JSON.parse(answer.listed).data, ['mail']);
  assert.equal(answer.opens, true);
  assert.deepEqual(answer.kinds, ['function', 'function', 'function']);
  assert.equal(answer.isVault, true);
});
