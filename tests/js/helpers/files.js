'use strict';
// Looking at what the module left on disk.
const fs = require('node:fs');
const path = require('node:path');

// What marks the temporary file of a save: a character no name can put into
// a file name there (a backslash on POSIX, DEL on Windows, where "\\" separates).
const temporaryMarker = process.platform === 'win32' ? '\x7fsaving-' : '\\saving-';

// The name a save gives its temporary file beside target.
function temporaryFileOf(target, tag) {
  return path.join(path.dirname(target), `.${path.basename(target)}${temporaryMarker}${tag}`);
}

// Every regular file below dir, symbolic links not followed.
function filesBelow(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesBelow(full));
    else if (entry.isFile()) found.push(full);
  }
  return found;
}

// Path, kind, mode, size and bytes of everything below dir, to compare before and after.
function snapshot(dir) {
  const state = {};
  const visit = (current) => {
    for (const entry of fs.readdirSync(current, { withFileTypes: true })) {
      const full = path.join(current, entry.name);
      const status = fs.lstatSync(full);
      const record = { mode: status.mode, size: status.size, mtimeMs: status.mtimeMs };
      if (entry.isSymbolicLink()) record.link = fs.readlinkSync(full);
      if (entry.isFile()) record.bytes = fs.readFileSync(full).toString('base64');
      state[full] = record;
      if (entry.isDirectory()) visit(full);
    }
  };
  visit(dir);
  return state;
}

const modeOf = (file) => fs.statSync(file).mode & 0o777;

const longAgo = new Date('2001-01-01T00:00:00Z');

// Sets the access times of files far behind their modification times, so that
// the next read of any of them moves its access time (file systems mounted
// relatime or strictatime do).
function ageAccessTimes(files) {
  for (const file of files) fs.utimesSync(file, longAgo, fs.statSync(file).mtime);
}

// The files among files that were read since ageAccessTimes.
function readSinceAged(files) {
  return files.filter((file) => fs.statSync(file).atimeMs !== longAgo.getTime());
}

module.exports = { temporaryMarker, temporaryFileOf, filesBelow, snapshot, modeOf, ageAccessTimes, readSinceAged };
