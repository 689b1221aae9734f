'use strict';
// The names of the databases in the storage directory, for completion: the
// files in it and its subdirectories, read from the directory alone (no
// file is opened, no key derived). Lock and temporary files start with a
// dot and are left out, as is a name no one could type (a control in it).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { hasUnsafe } = require('./safe-text');

const productDirectory = 'zuvuroridur';

// Where the module keeps its files, by the same rule as the module's.
function storageDirectory(env, platform = process.platform) {
  if (platform === 'win32') return path.win32.join('C:\\Users', os.userInfo().username, 'AppData', 'Local', productDirectory);
  const home = env.HOME || os.userInfo().homedir;
  if (platform === 'darwin') return path.join(home, 'Library', 'Application Support', productDirectory);
  const dataHome = env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME) ? env.XDG_DATA_HOME : path.join(home, '.local', 'share');
  return path.join(dataHome, productDirectory);
}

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
