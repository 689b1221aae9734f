'use strict';
// Every test file gets a fresh storage root of its own before it loads the
// module; the module reads it from the environment on every call.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-root-'));
process.env.XDG_DATA_HOME = root;
process.on('exit', () => fs.rmSync(root, { recursive: true, force: true }));

const bridge = require('../..');

// The storage base: the product directory's path with no separator after it.
const storageBase = path.join(root, 'zuvuroridur');

// Where the module keeps the file of a name.
function fileOf(name) {
  return storageBase + name.replace(/\\/g, '/');
}

let counter = 0;
// A fresh database name inside the product directory.
function freshName(label = 'db') {
  counter += 1;
  return `/${label}-${process.pid}-${counter}`;
}

// Asserts that fn throws an Error whose code is code, and returns it.
function throwsCode(assert, fn, code, type = Error) {
  let caught;
  assert.throws(fn, (error) => {
    caught = error;
    return error instanceof type && error.code === code;
  });
  return caught;
}

module.exports = { bridge, root, storageBase, fileOf, freshName, throwsCode };
