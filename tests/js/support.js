'use strict';
// Every test file gets a fresh storage root of its own before it loads the
// module; the module reads it from the environment on every call.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const onWindows = process.platform === 'win32';
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-root-'));
process.env.XDG_DATA_HOME = root;
process.on('exit', () => {
  try {
    fs.rmSync(root, { recursive: true, force: true });
  } catch (error) {
    // Windows removes no module that this process still has loaded.
    if (!(onWindows && error.code === 'EPERM')) throw error;
  }
});

const bridge = require('../..');

// The storage base: the product directory's path with no separator after it.
// Windows has no such variable: there it is the logon user's AppData\Local
// (under Wine, in the test run's own prefix).
const dataRoot = onWindows ? path.join('C:\\Users', os.userInfo().username, 'AppData', 'Local') : root;
const storageBase = path.join(dataRoot, 'zuvuroridur');

// Where the module keeps the file of a name.
function fileOf(name) {
  return storageBase + (onWindows ? name : name.replace(/\\/g, '/'));
}

// Options for test() that skip it on Windows, saying why: for what cannot hold
// there, or cannot be shown under Wine, where the Windows build is tested.
function skipOnWindows(reason) {
  return { skip: onWindows ? `on Windows: ${reason}` : false };
}

// For a test that moves the storage root (XDG_DATA_HOME) or compares all that
// lies beside it: on Windows the root is fixed and every test file shares it.
const ownStorageRoot = skipOnWindows('the storage root is fixed there and shared by every test file');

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

module.exports = { bridge, root, dataRoot, storageBase, fileOf, freshName, throwsCode, onWindows, skipOnWindows,
  ownStorageRoot };
