'use strict';
// A worker thread that ends with calls in flight, whether terminate()d or by
// its own process.exit, ends alone: the host lives on, every database opens
// with every entry a worker saw added, no save leaves a temporary file, and a
// call made from an exit handler is refused with environment_closing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { bridge, freshName, storageBase } = require('./support');
const { filesBelow, temporaryMarker } = require('./helpers/files');

const host = path.join(__dirname, 'helpers', 'worker-end.js');
const workers = 20;

function run(prefix, passphrase) {
  const child = spawn(process.execPath, [host, prefix, passphrase, String(workers)],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
  child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve) => child.once('close', (code, signal) => resolve({ code, signal, stdout, stderr })));
}

test('20 workers ended with async and vault calls in flight leave the host alive and every database whole',
  { timeout: 300000 }, async () => {
    const prefix = freshName('ended');
    const passphrase = 'worker-end';
    const { code, signal, stdout, stderr } = await run(prefix, passphrase);
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, `the host died:\n${stderr}\n${stdout}`);
    const lines = stdout.trim().split('\n');
    assert.deepEqual(lines.filter((line) => line.startsWith('worker failed')), []);

    const [, started, settled] = lines.find((line) => line.startsWith('alive ')).split(' ').map(Number);
    assert.ok(settled < started, `no call was in flight when the workers ended (${settled} of ${started} settled)`);
    assert.deepEqual(lines.filter((line) => line.startsWith('refused ')).sort(),
      ['refused async environment_closing', 'refused vault environment_closing']);
    assert.deepEqual(lines.filter((line) => line.startsWith('started ')), []);
    assert.equal(bridge.databaseExists(`${prefix}-late`), false);
    assert.equal(bridge.databaseExists(`${prefix}-late-vault`), false);

    const added = new Map();
    for (const line of lines.filter((text) => text.startsWith('added '))) {
      const [, database, entry] = line.split(' ');
      added.set(database, [...(added.get(database) ?? []), entry]);
    }
    for (let index = 0; index < workers; index += 1) {
      for (const kind of ['async', 'vault']) {
        const database = `${prefix}-${kind}-${index}`;
        const listed = JSON.parse(bridge.fetchEntries(database, passphrase));
        assert.equal(listed.status, 'success', `${database}: ${JSON.stringify(listed)}`);
        for (const entry of added.get(database) ?? []) {
          assert.ok(listed.data.includes(entry), `${database} lost ${entry}: ${listed.data}`);
        }
      }
    }
    const litter = filesBelow(storageBase).filter((file) => file.includes(temporaryMarker));
    assert.deepEqual(litter, []);
  });
