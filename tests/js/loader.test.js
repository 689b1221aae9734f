'use strict';
// The loader over a package directory laid out by hand: which binary of a
// target it picks, and what it says when none loads.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { root } = require('./support');
const { load, candidates, prebuildFile } = require('../../lib/native');

const realBinary = path.join(__dirname, '..', '..', 'build', 'Release', 'bridge.node');
let counter = 0;

// A package directory with the given files: 'good' a working module, 'broken' garbage.
function packageWith({ build, prebuild }) {
  counter += 1;
  const dir = path.join(root, `loader-${counter}`);
  const place = (file, kind) => {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (kind === 'good') fs.copyFileSync(realBinary, file);
    else fs.writeFileSync(file, 'not a shared object');
  };
  const [local, shipped] = candidates('bridge', dir);
  if (build) place(local, build);
  if (prebuild) place(shipped, prebuild);
  return { dir, local, shipped };
}

function loadedFile(dir) {
  const exports = load('bridge', dir);
  assert.equal(typeof exports.createDB, 'function');
  return Object.keys(require.cache).find((file) => file.startsWith(dir));
}

test('the shipped binary sits under prebuilds/<platform>-<arch>/ with the napi tag', () => {
  assert.equal(path.relative(root, prebuildFile('bridge_async', root)),
    path.join('prebuilds', `${process.platform}-${process.arch}`, 'bridge_async.napi.node'));
});

test('picks the local build over the shipped binary, and the shipped one when the build is missing or broken', () => {
  const table = [
    [{ build: 'good', prebuild: 'good' }, 'local'],
    [{ prebuild: 'good' }, 'shipped'],
    [{ build: 'broken', prebuild: 'good' }, 'shipped'],
    [{ build: 'good', prebuild: 'broken' }, 'local'],
  ];
  for (const [files, expected] of table) {
    const layout = packageWith(files);
    assert.equal(loadedFile(layout.dir), layout[expected], JSON.stringify(files));
  }
});

test('with nothing there it names both places; with nothing loadable it gives the load error', () => {
  const empty = packageWith({});
  assert.throws(() => load('bridge', empty.dir), (error) =>
    error.message.includes(empty.local) && error.message.includes(empty.shipped));
  const broken = packageWith({ build: 'broken', prebuild: 'broken' });
  assert.throws(() => load('bridge', broken.dir), (error) => error.message.includes(broken.local));
});
