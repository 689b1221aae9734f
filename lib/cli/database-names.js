'use strict';
// The names of the databases in the storage directory, for completion: the
// files in it and its subdirectories, read from the directory alone (no
// file is opened, no key derived). Lock and temporary files start with a
// dot and are left out, as is a name no one could type (a control in it).
const fs = require('node:fs');
const path = require('node:path');
const { hasUnsafe } = require('./safe-text');

const { storageDirectory } = require('../storage-directory');

// Database names as typed (`personal`, `team/shared`), sorted; none when there is no directory.
function databaseNames(env) {
  const root = storageDirectory(env);
  let found;
  try {
    found = fs.readdirSync(root, { recursive: true, withFileTypes: true });
  } catch {
    return [];
  }
  return found
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name)).split(path.sep).join('/'))
    .filter((name) => !name.split('/').some((part) => part.startsWith('.')) && !hasUnsafe(name))
    .sort();
}

module.exports = { databaseNames, storageDirectory };
