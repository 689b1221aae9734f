'use strict';
// Every test file gets a fresh storage root of its own before it loads the
// module; the module reads it from the environment on every call.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const onWindows = process.platform === 'win32';
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-root-'));
process.env.XDG_DATA_HOME = root;

// On Windows the storage root is C:\Users\<logon name>\AppData\Local. Under
// Wine the logon name is WINEUSERNAME, which Wine sets anew in each process:
// a test file takes one of its own, which helpers/wine-logon.js, preloaded
// into every node.exe the file starts, hands on. On Windows itself a process
// cannot change its logon name, and every test file shares the root.
const underWine = onWindows && process.env.WINEUSERNAME !== undefined;
const ownLogon = underWine && !process.env.BRIDGE_WINE_LOGON;
if (ownLogon) {
  process.env.BRIDGE_WINE_LOGON = `bridge-test-${process.pid}`;
  const preload = path.join(__dirname, 'helpers', 'wine-logon.js');
  process.env.NODE_OPTIONS = `${process.env.NODE_OPTIONS || ''} --require ${JSON.stringify(preload)}`.trim();
}
if (underWine) require('./helpers/wine-logon');
const logonHome = onWindows ? path.join('C:\\Users', underWine ? process.env.BRIDGE_WINE_LOGON : os.userInfo().username) : null;

process.on('exit', () => {
  for (const made of ownLogon ? [root, logonHome] : [root]) {
    try {
      fs.rmSync(made, { recursive: true, force: true });
    } catch (error) {
      // Windows removes no module that this process still has loaded.
      if (!(onWindows && error.code === 'EPERM')) throw error;
    }
  }
});

const bridge = require('../..');

// The storage base: the product directory's path with no separator after it.
// Windows has no such variable: there it is the logon user's AppData\Local
// (under Wine, in the test run's own prefix).
const dataRoot = onWindows ? path.join(logonHome, 'AppData', 'Local') : root;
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

// Options for test() that skip it on Windows itself, but not under Wine,
// where a test file's logon name is its own (above).
function skipOnWindowsItself(reason) {
  return { skip: onWindows && !underWine ? `on Windows: ${reason}` : false };
}

// For a test that compares all that lies beside its files in the storage root.
const ownStorageRoot = skipOnWindowsItself('the storage root is the logon user\'s, shared by every test file');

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

module.exports = { bridge, root, dataRoot, storageBase, fileOf, freshName, throwsCode, onWindows, underWine,
  skipOnWindows, skipOnWindowsItself, ownStorageRoot };
