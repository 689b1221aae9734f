'use strict';
// The entry point for clients, `require('bridge/vault')`: a database unlocked
// once. open() and create() derive the key once; it stays in guarded native
// memory and every method of the Vault they answer works without deriving
// again. Each method returns a Promise and runs on the host's thread pool, in
// the one queue per name that bridge/async's calls share (lib/queue.js).
//
// The key is dropped and wiped on lock(), after the idle time (since the last
// call) and the maximum age (since the key was derived), when the Vault is
// collected, and when the process exits. A locked vault's methods reject with
// the code "vault_locked", and so does a method that finds the file replaced
// under another salt (its key no longer fits; nothing is changed).
const native = require('./native').load('bridge_vault');
const { enqueue } = require('./queue');

const minute = 60 * 1000;
const defaults = { idleTimeout: 5 * minute, maxAge: 12 * 60 * minute };
// The longest delay a timer takes.
const longestDelay = 2 ** 31 - 1;

const properties = ['username', 'password', 'notes'];

function typeFailure(message) {
  return new TypeError(message);
}

function checkString(value, what) {
  if (typeof value !== 'string') throw typeFailure(`${what} must be a string`);
  return value;
}

function checkObject(value, what) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw typeFailure(`${what} must be an object`);
  }
  return value;
}

// A property that may be left out: undefined when it is.
function optionalString(object, key, what) {
  const value = object[key];
  if (value === undefined) return undefined;
  return checkString(value, `${what}.${key}`);
}

// The four strings of an entry, "" for each property left out.
function entryFields(entry, what = 'entry') {
  checkObject(entry, what);
  return [checkString(entry.name, `${what}.name`),
    ...properties.map((key) => optionalString(entry, key, what) ?? '')];
}

function lifetime(options, key) {
  const value = options[key] ?? defaults[key];
  if (!Number.isInteger(value) || value <= 0 || value > longestDelay) {
    throw new RangeError(`options.${key} must be a whole number of milliseconds from 1 to ${longestDelay}`);
  }
  return value;
}

function checkOptions(options) {
  if (options === undefined) return {};
  return checkObject(options, 'options');
}

// A promise rejected with what check throws, or the value it answers.
function checked(check) {
  try {
    return { value: check() };
  } catch (error) {
    return { failure: Promise.reject(error) };
  }
}

// Locks the handle, if it is still there, when a timer runs out. Timers hold
// the handle weakly, so that an abandoned Vault can be collected at once.
function lockLater(reference, delay) {
  const timer = setTimeout(() => reference.deref()?.lock(), delay);
  timer.unref();
  return timer;
}

const token = Symbol('vault');

class Vault {
  #handle;
  #name;
  #idleTimeout;
  #idleTimer;
  #reference;

  constructor(key, handle, name, idleTimeout, maxAge) {
    if (key !== token) throw new TypeError('vaults come from open() and create()');
    this.#handle = handle;
    this.#name = name;
    this.#idleTimeout = idleTimeout;
    this.#reference = new WeakRef(handle);
    lockLater(this.#reference, maxAge);
    this.#idleTimer = lockLater(this.#reference, idleTimeout);
  }

  /** The database name the vault was opened with. */
  get name() {
    return this.#name;
  }

  /** Whether the key is gone (lock(), a lifetime, a file under another salt). */
  get locked() {
    return !this.#handle.unlocked();
  }

  /** Drops and wipes the key now. Methods made after this reject with vault_locked. */
  lock() {
    clearTimeout(this.#idleTimer);
    this.#handle.lock();
  }

  // Runs method on the handle after the checks, in the name's queue; every
  // call that settles starts the idle time again.
  #run(check, method) {
    const { value, failure } = checked(check);
    if (failure) return failure;
    const handle = this.#handle;
    return enqueue(this.#name, () => method(handle, value)).finally(() => {
      if (!handle.unlocked()) return;
      clearTimeout(this.#idleTimer);
      this.#idleTimer = lockLater(this.#reference, this.#idleTimeout);
    });
  }

  list() {
    return this.#run(() => null, (handle) => handle.list());
  }

  get(entryName) {
    return this.#run(() => checkString(entryName, 'entryName'), (handle, name) => handle.get(name));
  }

  find(text) {
    return this.#run(() => checkString(text, 'text').toLowerCase(), async (handle, wanted) =>
      (await handle.list()).filter((name) => name.toLowerCase().includes(wanted)));
  }

  add(entry) {
    return this.#run(() => entryFields(entry), (handle, fields) => handle.add(...fields));
  }

  edit(entryName, changes) {
    return this.#run(() => {
      checkString(entryName, 'entryName');
      checkObject(changes, 'changes');
      if (changes.name !== undefined && changes.name !== entryName) {
        throw typeFailure('changes.name cannot change the name: use rename()');
      }
      return properties.map((key) => optionalString(changes, key, 'changes') ?? null);
    }, (handle, values) => handle.edit(entryName, ...values));
  }

  remove(entryName) {
    return this.#run(() => checkString(entryName, 'entryName'), (handle, name) => handle.remove(name));
  }

  rename(from, to) {
    return this.#run(() => [checkString(from, 'from'), checkString(to, 'to')],
      (handle, [source, target]) => handle.rename(source, target));
  }

  history(entryName) {
    return this.#run(() => checkString(entryName, 'entryName'), (handle, name) => handle.history(name));
  }

  restore(entryName, recordId) {
    return this.#run(() => [checkString(entryName, 'entryName'), checkString(recordId, 'recordId')],
      (handle, [name, id]) => handle.restore(name, id));
  }

  addMany(entries, options) {
    return this.#run(() => {
      if (!Array.isArray(entries)) throw typeFailure('entries must be an array');
      const existing = checkOptions(options).existing ?? 'fail';
      if (existing !== 'skip' && existing !== 'fail') {
        throw typeFailure("options.existing must be 'skip' or 'fail'");
      }
      return { fields: entries.flatMap((entry, index) => entryFields(entry, `entries[${index}]`)),
        fail: existing === 'fail' };
    }, (handle, { fields, fail }) => handle.addMany(fields, fail));
  }

  changePassphrase(newPassphrase) {
    return this.#run(() => checkString(newPassphrase, 'newPassphrase'),
      (handle, passphrase) => handle.changePassphrase(passphrase));
  }

  exportTexts() {
    return this.#run(() => null, (handle) => handle.exportTexts());
  }

  merge(salt, content, options) {
    return this.#run(() => {
      checkString(salt, 'salt');
      checkString(content, 'content');
      return optionalString(checkOptions(options), 'remotePassphrase', 'options') ?? null;
    }, (handle, remotePassphrase) => handle.merge(salt, content, remotePassphrase));
  }
}

function unlock(start) {
  return (name, passphrase, options) => {
    const { value, failure } = checked(() => {
      checkString(name, 'name');
      checkString(passphrase, 'passphrase');
      const given = checkOptions(options);
      return { idleTimeout: lifetime(given, 'idleTimeout'), maxAge: lifetime(given, 'maxAge') };
    });
    if (failure) return failure;
    return enqueue(name, () => start(name, passphrase, value.idleTimeout, value.maxAge))
      .then((handle) => new Vault(token, handle, name, value.idleTimeout, value.maxAge));
  };
}

module.exports = {
  open: unlock(native.open),
  create: unlock(native.create),
  Vault,
};
