'use strict';
// A file sync tool in miniature, for tests: it replicates a set of folders
// through a store of its own (as a cloud or a peer does), one transfer at a
// time in an order the test's random source picks, so files arrive late,
// out of order (an old version over a newer one), and now and then half
// written before the rest follows. A name changed in a folder and in the
// store since the copier last carried it is a conflict: the newer version
// keeps the name, the other becomes a conflict copy as the common tools name
// them.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const hashOf = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function conflictName(fileName, random) {
  const dot = fileName.lastIndexOf('.');
  const [stem, extension] = [fileName.slice(0, dot), fileName.slice(dot)];
  const id7 = Array.from({ length: 7 }, () => 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567'[Math.floor(random() * 32)]).join('');
  const marks = [`.sync-conflict-20261231-${String(Math.floor(random() * 240000)).padStart(6, '0')}-${id7}`,
    ` (conflicted copy 2026-12-31 ${id7})`, ` (Sam's conflicted copy 2026-12-31)`, `-HOST${id7}`];
  return `${stem}${marks[Math.floor(random() * marks.length)]}${extension}`;
}

class FolderCopier {
  constructor(folders, random) {
    this.folders = folders;
    this.random = random;
    this.store = new Map(); // name -> { bytes, version }
    this.history = new Map(); // name -> every version's bytes
    this.known = folders.map(() => new Map()); // name -> { version, hash } last carried
    this.pending = []; // downloads taken from the store, delivered later
    this.conflicts = 0;
  }

  #visible(folder) {
    return fs.readdirSync(folder).filter((name) => !name.startsWith('.'));
  }

  // Carries one folder's local changes (new, changed, removed files) into the store.
  upload(index) {
    const folder = this.folders[index];
    const known = this.known[index];
    const present = this.#visible(folder);
    for (const name of present) {
      let bytes;
      try {
        bytes = fs.readFileSync(path.join(folder, name));
      } catch {
        continue;
      }
      const hash = hashOf(bytes);
      const was = known.get(name);
      if (was && was.hash === hash) continue;
      const stored = this.store.get(name);
      if (stored && (!was || stored.version !== was.version)) {
        // Changed here and in the store since this folder last had it.
        this.conflicts += 1;
        const loser = conflictName(name, this.random);
        this.#put(loser, stored.bytes);
      }
      this.#put(name, bytes);
      known.set(name, { version: this.store.get(name).version, hash });
    }
    for (const [name, was] of known) {
      if (present.includes(name)) continue;
      const stored = this.store.get(name);
      if (stored && stored.version === was.version) this.store.delete(name);
      known.delete(name);
    }
  }

  #put(name, bytes) {
    const version = (this.store.get(name)?.version ?? 0) + 1;
    this.store.set(name, { bytes, version });
    if (!this.history.has(name)) this.history.set(name, []);
    this.history.get(name).push(bytes);
  }

  // Takes the store's state of every name for a folder, to deliver later.
  schedule(index) {
    for (const [name, { bytes, version }] of this.store) this.pending.push({ index, name, bytes, version });
    for (const name of this.known[index].keys()) {
      if (!this.store.has(name)) this.pending.push({ index, name, bytes: null, version: 0 });
    }
  }

  // Delivers one pending transfer, picked at random; a folder's own newer change is left alone.
  deliverOne() {
    if (this.pending.length === 0) return false;
    const [transfer] = this.pending.splice(Math.floor(this.random() * this.pending.length), 1);
    const { index, name, bytes, version } = transfer;
    const file = path.join(this.folders[index], name);
    const known = this.known[index];
    const was = known.get(name);
    let current = null;
    try {
      current = hashOf(fs.readFileSync(file));
    } catch {
      current = null;
    }
    if (current !== null && (!was || was.hash !== current)) return true; // changed here: upload decides
    if (bytes !== null && current === hashOf(bytes)) return true; // holds that already
    if (bytes === null) {
      if (current !== null) fs.rmSync(file, { force: true });
      known.delete(name);
      return true;
    }
    if (this.random() < 0.1) {
      // Half written first; the rest follows with a later transfer.
      fs.writeFileSync(file, bytes.subarray(0, Math.floor(bytes.length / 2)));
      known.set(name, { version: -1, hash: hashOf(bytes.subarray(0, Math.floor(bytes.length / 2))) });
      this.pending.push({ index, name, bytes, version });
      return true;
    }
    const temporary = path.join(this.folders[index], `.copier-${name}`);
    fs.writeFileSync(temporary, bytes);
    fs.renameSync(temporary, file);
    known.set(name, { version, hash: hashOf(bytes) });
    return true;
  }

  // Some work, as much as the random source says.
  step() {
    const index = Math.floor(this.random() * this.folders.length);
    const roll = this.random();
    if (roll < 0.3) this.upload(index);
    else if (roll < 0.5) this.schedule(index);
    else for (let n = Math.floor(this.random() * 4); n > 0; n -= 1) this.deliverOne();
  }

  // A stale version of one name written into a folder by something other than
  // the copier (a restored backup): the name then changed in two places.
  restoreOld(index, only) {
    const names = [...this.history.keys()].filter((name) => this.history.get(name).length > 1
      && (only === undefined || name === only));
    if (names.length === 0) return;
    const name = names[Math.floor(this.random() * names.length)];
    const versions = this.history.get(name);
    fs.writeFileSync(path.join(this.folders[index], name), versions[Math.floor(this.random() * (versions.length - 1))]);
  }

  // Everything carried everywhere, the latest version of each name.
  drain() {
    for (let round = 0; round < 2; round += 1) {
      this.folders.forEach((_, index) => this.upload(index));
      this.pending = [];
      this.folders.forEach((_, index) => this.schedule(index));
      while (this.pending.length) {
        const { index, name, bytes, version } = this.pending.shift();
        const known = this.known[index];
        const file = path.join(this.folders[index], name);
        if (bytes === null) {
          fs.rmSync(file, { force: true });
          known.delete(name);
        } else {
          fs.writeFileSync(file, bytes);
          known.set(name, { version, hash: hashOf(bytes) });
        }
      }
    }
  }
}

module.exports = { FolderCopier, conflictName };
