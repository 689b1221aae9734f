'use strict';
// Where the module keeps its files, by the module's own rule: the client
// lists databases there and the folder sync keeps its state beside them.
const os = require('node:os');
const path = require('node:path');

const productDirectory = 'zuvuroridur';

function storageDirectory(env = process.env, platform = process.platform) {
  if (platform === 'win32') return path.win32.join('C:\\Users', os.userInfo().username, 'AppData', 'Local', productDirectory);
  const home = env.HOME || os.userInfo().homedir;
  if (platform === 'darwin') return path.join(home, 'Library', 'Application Support', productDirectory);
  const dataHome = env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME) ? env.XDG_DATA_HOME : path.join(home, '.local', 'share');
  return path.join(dataHome, productDirectory);
}

// The file of a database name (`/personal`, `\team\shared`): the name appended to the directory.
function databaseFile(name, env = process.env) {
  const base = storageDirectory(env);
  return process.platform === 'win32' ? base + name.replace(/\//g, '\\') : base + name.replace(/\\/g, '/');
}

module.exports = { storageDirectory, databaseFile };
