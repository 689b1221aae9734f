'use strict';
// This device's part in folder sync, kept beside the database in the
// storage directory (never in a synced folder): its id, the name shown for
// it, and per folder what it last wrote there and which copies it merged.
const crypto = require('node:crypto');
const fsp = require('node:fs/promises');
const os = require('node:os');
const path = require('node:path');
const { databaseFile } = require('./storage-directory');
const { deviceLabel } = require('./copy-names');

// Identity of a file's content as its status shows it: a save or a
// delivery replaces the file (a new inode) or at least its size and time.
function fileIdentity(stats) {
  return `${stats.dev}:${stats.ino}:${stats.size}:${stats.mtimeNs}`;
}

const databaseIdentity = fileIdentity;

function stateFile(name) {
  const file = databaseFile(name);
  return path.join(path.dirname(file), `.${path.basename(file)}.sync-device.json`);
}

class DeviceState {
  #file;
  #data;
  #text;

  constructor(file, data, text, database) {
    this.#file = file;
    this.#data = data;
    this.#text = text;
    this.databaseFile = database;
  }

  // The state of the database name; a new device id on first use (null then with create: false).
  static async load(name, { deviceName, create = true } = {}) {
    const file = stateFile(name);
    let text = null;
    let data = null;
    try {
      text = await fsp.readFile(file, 'utf8');
      data = JSON.parse(text);
    } catch (error) {
      if (error.code !== 'ENOENT' && !(error instanceof SyntaxError)) throw error;
      if (!create) return null;
    }
    if (!data || typeof data.id !== 'string' || !/^[0-9a-f]{16}$/.test(data.id)) {
      data = { id: crypto.randomBytes(8).toString('hex'), name: os.hostname(), folders: {} };
    }
    if (deviceName !== undefined) data.name = deviceName;
    data.name = deviceLabel(String(data.name));
    data.folders ??= {};
    return new DeviceState(file, data, text, databaseFile(name));
  }

  device() {
    return { id: this.#data.id, name: this.#data.name };
  }

  folder(folder) {
    this.#data.folders[folder] ??= { published: null, copies: {} };
    return this.#data.folders[folder];
  }

  // Written whole (temporary file, rename) and only when it changed.
  async save() {
    const text = JSON.stringify(this.#data);
    if (text === this.#text) return;
    const temporary = `${this.#file}.${crypto.randomBytes(6).toString('hex')}.tmp`;
    await fsp.writeFile(temporary, text, { mode: 0o600 });
    await fsp.rename(temporary, this.#file);
    this.#text = text;
  }
}

module.exports = { DeviceState, fileIdentity, databaseIdentity, stateFile };
