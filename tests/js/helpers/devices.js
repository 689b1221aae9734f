'use strict';
// Devices for sync tests in one process: each has a storage root of its own
// under the test's temporary directory, made current (XDG_DATA_HOME, which
// the module reads on every call) around each thing done as that device.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

// A seeded random source (mulberry32): a failing run says its seed, and SYNC_SEED runs it again.
function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function runSeed() {
  return process.env.SYNC_SEED !== undefined ? Number(process.env.SYNC_SEED) : crypto.randomInt(2 ** 31);
}

class Device {
  constructor(base, label) {
    this.label = label;
    this.root = path.join(base, label);
    fs.mkdirSync(this.root, { recursive: true });
    this.vault = null;
  }

  // Runs work(vault) with this device's storage root current.
  async as(work) {
    const before = process.env.XDG_DATA_HOME;
    process.env.XDG_DATA_HOME = this.root;
    try {
      return await work(this.vault);
    } finally {
      process.env.XDG_DATA_HOME = before;
    }
  }

  env() {
    return { ...process.env, XDG_DATA_HOME: this.root };
  }
}

// Every entry of a vault, whole, by name.
async function wholeEntries(vault) {
  const names = await vault.list();
  const entries = await vault.getMany(names);
  return Object.fromEntries(entries.map((entry) => [entry.name, entry]));
}

// How many log records a vault holds, over every name that was ever used.
async function recordCount(vault, names) {
  let count = 0;
  for (const name of names) count += (await vault.history(name)).length;
  return count;
}

module.exports = { Device, seededRandom, runSeed, wholeEntries, recordCount };
