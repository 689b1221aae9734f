'use strict';
// The loader over a package directory laid out by hand: which binary of a
// target it picks, what it passes over (a file that does not load, or does
// not match the record of its size and checksum), and what it says when none
// loads; and the install script's word on a shipped binary it cannot use and
// on a build from source it cannot start.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, onWindows } = require('./support');
const { load, candidates, prebuildFile, recordFile, writeRecord } = require('../../lib/native');
const { prebuildProblem } = require('../../scripts/install');

const checkout = path.join(__dirname, '..', '..');
const realBinary = path.join(checkout, 'build', 'Release', 'bridge.node');
let counter = 0;

// How many of a module's bytes the system's loader maps: on Linux the end of
// its last ELF PT_LOAD segment, elsewhere the whole file.
function loadedSize(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.readUInt32BE(0) !== 0x7f454c46) return bytes.length;
  const headers = Number(bytes.readBigUInt64LE(0x20));
  const headerSize = bytes.readUInt16LE(0x36);
  let end = 0;
  for (let index = 0; index < bytes.readUInt16LE(0x38); index += 1) {
    const header = headers + index * headerSize;
    if (bytes.readUInt32LE(header) !== 1) continue; // PT_LOAD
    end = Math.max(end, Number(bytes.readBigUInt64LE(header + 8) + bytes.readBigUInt64LE(header + 32)));
  }
  return end;
}

// Each kind of file a candidate can be.
const kinds = {
  // A working module with the record its build wrote.
  good(file) {
    fs.copyFileSync(realBinary, file);
    fs.copyFileSync(recordFile(realBinary), recordFile(file));
  },
  // Not a shared object at all, recorded as it is: it passes the check and fails to load.
  broken(file) {
    fs.writeFileSync(file, 'not a shared object');
    writeRecord(file);
  },
  // The working module cut in half of what the loader maps, under its record
  // (mapping it kills the process with SIGBUS). Half of the whole file would
  // not do for every build: a sanitizer build's debug sections fill its back half.
  truncated(file) {
    kinds.good(file);
    fs.truncateSync(file, Math.floor(loadedSize(file) / 2));
  },
  // The working module with one byte changed under its record.
  altered(file) {
    kinds.good(file);
    const bytes = fs.readFileSync(file);
    bytes[bytes.length - 100] ^= 0xff;
    fs.writeFileSync(file, bytes);
  },
  // The working module without its record.
  unrecorded(file) {
    fs.copyFileSync(realBinary, file);
  },
};

// A package directory whose build and shipped binary are of the given kinds.
function packageWith({ build, prebuild }) {
  counter += 1;
  const dir = path.join(root, `loader-${counter}`);
  const place = (file, kind) => {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    kinds[kind](file);
  };
  const [local, shipped] = candidates('bridge', dir);
  if (build) place(local, build);
  if (prebuild) place(shipped, prebuild);
  return { dir, local, shipped };
}

// Loads bridge from dir; the file it loaded and the warnings it gave.
async function loadIn(dir) {
  const warnings = [];
  const onWarning = (warning) => { if (warning.name === 'BridgeLoadWarning') warnings.push(warning.message); };
  process.on('warning', onWarning);
  try {
    const exports = load('bridge', dir);
    assert.equal(typeof exports.createDB, 'function');
    await new Promise((resolve) => { setImmediate(resolve); });
  } finally {
    process.off('warning', onWarning);
  }
  return { file: Object.keys(require.cache).find((file) => file.startsWith(dir)), warnings };
}

test('the shipped binary sits under prebuilds/<platform>-<arch>/ with the napi tag', () => {
  assert.equal(path.relative(root, prebuildFile('bridge_async', root)),
    path.join('prebuilds', `${process.platform}-${process.arch}`, 'bridge_async.napi.node'));
});

test('picks the local build over the shipped binary, and the shipped one when the build is missing, broken, damaged or unrecorded', async () => {
  const table = [
    [{ build: 'good', prebuild: 'good' }, 'local', null],
    [{ prebuild: 'good' }, 'shipped', null],
    [{ build: 'good', prebuild: 'broken' }, 'local', null],
    [{ build: 'broken', prebuild: 'good' }, 'shipped', /./],
    [{ build: 'truncated', prebuild: 'good' }, 'shipped', /is damaged: \d+ bytes where its record says \d+/],
    [{ build: 'altered', prebuild: 'good' }, 'shipped', /is damaged: its SHA-256 is not the one its record holds/],
    [{ build: 'unrecorded', prebuild: 'good' }, 'shipped', /has no record of its size and checksum \(bridge\.node\.integrity\.json/],
  ];
  for (const [files, expected, passedOver] of table) {
    const layout = packageWith(files);
    const { file, warnings } = await loadIn(layout.dir);
    assert.equal(file, layout[expected], JSON.stringify(files));
    if (passedOver === null) {
      assert.deepEqual(warnings, [], JSON.stringify(files));
    } else {
      // The warning names the file passed over, why, and the one loaded instead.
      assert.equal(warnings.length, 1, JSON.stringify(files));
      assert.ok(warnings[0].startsWith(layout.local), warnings[0]);
      assert.match(warnings[0], passedOver);
      assert.ok(warnings[0].endsWith(`loaded ${layout.shipped} instead`), warnings[0]);
    }
  }
});

test('with nothing there it names both places; with nothing loadable it names each file and why', () => {
  const empty = packageWith({});
  assert.throws(() => load('bridge', empty.dir), (error) =>
    error.message.includes(empty.local) && error.message.includes(empty.shipped));
  const broken = packageWith({ build: 'broken', prebuild: 'broken' });
  assert.throws(() => load('bridge', broken.dir), (error) => error.message.includes(broken.local));
  const damaged = packageWith({ build: 'truncated', prebuild: 'unrecorded' });
  assert.throws(() => load('bridge', damaged.dir), (error) => {
    const [, first, second] = error.message.split('\n');
    assert.ok(first.startsWith(`  ${damaged.local} is not loaded: it is damaged:`), error.message);
    assert.ok(second.startsWith(`  ${damaged.shipped} is not loaded: it has no record`), error.message);
    return true;
  });
});

test('a cut binary in a package of its own: the process goes on, names it and loads the intact one', () => {
  // In a process of its own: before the loader checked, mapping the cut file killed it.
  const layout = packageWith({ build: 'truncated', prebuild: 'good' });
  const script = `const bridge = require(${JSON.stringify(path.join(checkout, 'lib', 'native.js'))}).load('bridge', process.argv[1]);
    console.log(typeof bridge.createDB);`;
  const result = spawnSync(process.execPath, ['-e', script, layout.dir], { encoding: 'utf8' });
  assert.equal(result.signal, null, `killed by ${result.signal}`);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, 'function\n');
  assert.match(result.stderr, /BridgeLoadWarning: .*bridge\.node is not loaded: it is damaged/);
});

test('install: a shipped binary that is damaged, or that does not load, is reported with its reason', () => {
  const damaged = packageWith({ prebuild: 'truncated' });
  assert.match(prebuildProblem('bridge', damaged.dir), /bridge\.napi\.node is not used: it is damaged: \d+ bytes where its record says \d+/);
  // Recorded as it is, the cut binary passes the check; loading it crashes the process or fails.
  const crashing = packageWith({ prebuild: 'truncated' });
  writeRecord(crashing.shipped);
  const problem = prebuildProblem('bridge', crashing.dir);
  // Under AddressSanitizer its handler reports the SIGBUS and exits instead.
  assert.match(problem, onWindows ? /does not load here \(the process exited with status \d+\):\n\S/
    : /does not load here \((the process was killed by SIGBUS|the process exited with status 1\):\n[^]*AddressSanitizer: BUS)/);
  assert.equal(prebuildProblem('bridge', packageWith({ prebuild: 'good' }).dir), null);
});

test('install: a build from source with no npm, CMake or compiler on the PATH says what is missing', () => {
  const emptyBin = path.join(root, 'empty-bin');
  fs.mkdirSync(emptyBin, { recursive: true });
  const env = { PATH: emptyBin, BRIDGE_BUILD_FROM_SOURCE: '1', HOME: root, XDG_DATA_HOME: root };
  if (onWindows) env.SystemRoot = process.env.SystemRoot;
  const result = spawnSync(process.execPath, [path.join(checkout, 'scripts', 'install.js')], { encoding: 'utf8', env });
  assert.equal(result.status, 1, result.stderr);
  assert.match(result.stderr, /cannot build the native modules from source: missing npm \(it fetches cmake-js\), on the PATH; CMake/);
  if (!onWindows) assert.match(result.stderr, /a C\+\+17 compiler/);
});
