'use strict';
// After a session of sync and async calls and of vaults locked by lock(),
// their idle time and their age, a dump of the process's memory (gcore) holds
// no passphrase, no derived key and no plaintext of an entry or a data text in
// the form the native module handles them (UTF-8 and raw key bytes). The secrets are made from a seed on both sides (helpers/core-secrets.js),
// and each key is derived again by build/tools/derive_key, so the module
// itself never hands a key out.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { bridge, onWindows, skipOnWindows } = require('./support');
const { coreSecrets } = require('./helpers/core-secrets');

const deriveKeyTool = path.join(__dirname, '..', '..', 'build', 'tools', 'derive_key');
const gcore = spawnSync('gcore', ['--version']).error ? null : 'gcore';
// A sanitized process's shadow memory is terabytes of mappings: no core of it.
const sanitized = !onWindows && /asan/.test(fs.readFileSync('/proc/self/maps', 'utf8'));
const skip = skipOnWindows('gcore dumps Linux processes only').skip
  || (!fs.existsSync(deriveKeyTool) ? 'no build/tools/derive_key (make build makes it)'
    : !gcore ? 'no gcore (package gdb)' : sanitized ? 'not under AddressSanitizer' : false);

function key(passphrase, saltText) {
  const result = spawnSync(deriveKeyTool, [Buffer.from(passphrase, 'utf8').toString('hex'),
    Buffer.from(saltText, 'base64').toString('hex')], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return Buffer.from(result.stdout.trim(), 'hex');
}

function startSession(seed) {
  // Many pool threads, so that what one call leaves on its thread's stack is
  // less likely to be overwritten by a later call before the dump.
  const child = spawn(process.execPath, [path.join(__dirname, 'helpers', 'core-session.js'), String(seed)],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, UV_THREADPOOL_SIZE: '32' } });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
  const salts = {};
  const ready = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const [word, label, salt] = line.split(' ');
      if (word === 'salt') salts[label] = salt;
      if (line === 'ready') resolve();
    });
    child.once('exit', (code) => reject(new Error(`the session ended (${code}): ${stderr}`)));
  });
  return { child, ready, salts };
}

// The labels of the needles found in file, read in pieces: a core of node is
// most of a GiB, mostly the zeros of reserved address space.
function search(file, needles) {
  const overlap = Math.max(...needles.map(([, needle]) => needle.length)) - 1;
  const chunk = Buffer.alloc(16 * 1024 * 1024 + overlap);
  const found = new Set();
  const descriptor = fs.openSync(file, 'r');
  let kept = 0;
  let size = 0;
  try {
    for (;;) {
      const read = fs.readSync(descriptor, chunk, kept, chunk.length - kept, null);
      if (read === 0) break;
      size += read;
      const piece = chunk.subarray(0, kept + read);
      for (const [label, needle] of needles) if (piece.includes(needle)) found.add(label);
      kept = Math.min(overlap, piece.length);
      piece.copy(chunk, 0, piece.length - kept);
    }
  } finally {
    fs.closeSync(descriptor);
  }
  return { found: needles.map(([label]) => label).filter((label) => found.has(label)), size };
}

test('a core of a process after sync, async and vault calls holds no passphrase, key or plaintext', { skip }, async () => {
  const seed = 1 + Math.floor(Math.random() * 0x7fffffff);
  const { names, secrets } = coreSecrets(seed);
  const session = startSession(seed);
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-core-'));
  try {
    await session.ready;
    const dumped = spawnSync(gcore, ['-o', path.join(directory, 'core'), String(session.child.pid)],
      { encoding: 'utf8' });
    assert.equal(dumped.status, 0, dumped.stdout + dumped.stderr);
    const needles = Object.entries(secrets).map(([label, text]) => [label, Buffer.from(text, 'utf8')]);
    const keyOf = (name, side) => key(secrets[`${side}Passphrase`], bridge.fetchSalt(name));
    needles.push(['sync database key', keyOf(names.syncDb, 'sync')],
      ['async database key', keyOf(names.asyncDb, 'async')],
      ['sync data key', keyOf(names.syncData, 'sync')],
      ['async data key', keyOf(names.asyncData, 'async')],
      ['vault key before its passphrase changed', key(secrets.vaultPassphrase, session.salts.vaultDb)],
      ['vault key after its passphrase changed', keyOf(names.vaultDb, 'vaultNew')],
      ['idle vault key', keyOf(names.idleDb, 'idle')],
      ['age vault key', keyOf(names.ageDb, 'age')]);
    // The search itself works: names are plain text in the module's memory and V8's.
    needles.push(['(a name)', Buffer.from(names.asyncDb, 'latin1')]);
    const { found, size } = search(path.join(directory, `core.${session.child.pid}`), needles);
    assert.deepEqual(found, ['(a name)'], `found in a core of ${size} bytes`);
  } finally {
    session.child.kill('SIGKILL');
    fs.rmSync(directory, { recursive: true, force: true });
  }
});
