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
    // Only this test's databases: other test files share the storage directory on Windows.
    const litter = filesBelow(storageBase)
      .filter((file) => file.includes(temporaryMarker) && path.basename(file).includes(prefix.slice(1)));
    assert.deepEqual(litter, []);
  });

// A worker's thread ends 192 KiB below V8's limit of its stack; a synchronous
// call made at that limit, its clearing of the stack included, must fit there.
test('synchronous calls made at the stack limit of a worker return', async () => {
  const worker = `
    const bridge = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
    let answered = 0;
    const deepest = (depth) => {
      try {
        return deepest(depth + 1);
      } catch {
        answered += bridge.generatePassword(8, 'ab').length === 8 && bridge.databaseExists('/none') === false;
        return null;
      }
    };
    for (let round = 0; round < 20; round += 1) deepest(0);
    require('node:worker_threads').parentPort.postMessage(answered);`;
  const child = spawn(process.execPath, ['-e', `
    const { Worker } = require('node:worker_threads');
    const worker = new Worker(${JSON.stringify(worker)}, { eval: true });
    worker.on('message', (answered) => console.log('answered', answered > 0));`], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
  const [code, signal] = await new Promise((resolve) => child.once('close', (...status) => resolve(status)));
  assert.deepEqual({ code, signal, stdout: stdout.trim() }, { code: 0, signal: null, stdout: 'answered true' });
});
