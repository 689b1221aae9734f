'use strict';
// The entry point for clients, `require('bridge/vault')`: a database unlocked
// once. open() and create() derive the key once; it stays in guarded native
// memory and every method of the Vault they answer works without deriving
// again. Each method returns a Promise and runs on the host's thread pool, in
// the one queue per name that bridge/async's calls share (lib/queue.js).
//
// The key is dropped and wiped on lock(), after the idle time (with no call
// made and not yet settled) and the maximum age (since the key was derived),
// when the Vault is collected, and when the process exits. The native session
// decides when a lifetime has run out, by a clock that counts sleep; this
// side tells it when a call is made and when it settles, and a timer wakes
// its check so that the key goes on time. A locked vault's methods reject
// with the code "vault_locked", and so does a method that finds the file
// replaced under another salt (its key no longer fits; nothing is changed);
// one that finds it damaged under its own salt rejects with "database_damaged".
const native = require('./native').load('bridge_vault');
const { enqueue } = require('./queue');
const { failure, newEntryFields, changeFields, entryOf, codeAt } = require('./entry-fields');
const { auditOf } = require('./audit');
const { generate, passphrase } = require('./generator');

const minute = 60 * 1000;
const defaults = { idleTimeout: 5 * minute, maxAge: 12 * 60 * minute };
// The longest delay a timer takes.
const longestDelay = 2 ** 31 - 1;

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

// Wakes the handle's check of its lifetimes when one may have run out. The
// check decides and answers when to look again (null once locked); a timer
// that fires late (the machine slept) changes nothing, since the check at
// the next call covers it. Holds the handle weakly and keeps no process
// alive, so that an abandoned Vault can be collected at once.
// The texts of a packed native answer: one string and the length of each.
function unpacked([text, lengths]) {
  const texts = new Array(lengths.length);
  for (let i = 0, at = 0; i < lengths.length; i += 1) {
    texts[i] = text.slice(at, at += lengths[i]);
  }
  return texts;
}

// A length no text has: the native answer's mark of a name with no entry.
const absentEntry = 0xFFFFFFFF;

// The entries of a packed getMany answer: per entry its name, a slot holding
// the number of its properties, their names and values; one mark per absent one (null).
function unpackedEntries([text, lengths]) {
  const entries = [];
  let at = 0;
  const next = (i) => text.slice(at, at += lengths[i]);
  for (let i = 0; i < lengths.length;) {
    if (lengths[i] === absentEntry) {
      entries.push(null);
      i += 1;
      continue;
    }
    const count = lengths[i + 1];
    const fields = [next(i)];
    for (let j = i + 2; j < i + 2 + 2 * count; j += 1) fields.push(next(j));
    entries.push(entryOf(fields));
    i += 2 + 2 * count;
  }
  return entries;
}

// The summaries of a native summaries answer: its JSON text, made objects
// by the host's parser, and the positions of the entries a search left
// undecided (text beyond ASCII, carrying its notes when they were searched),
// which are matched here, lowering each field as the query was lowered.
function summaries([text, undecided], wanted) {
  const answered = JSON.parse(text);
  if (undecided.length === 0) return answered;
  const contains = (field) => field.toLowerCase().includes(wanted);
  const kept = [];
  for (let i = 0, next = 0; i < answered.length; i += 1) {
    const summary = answered[i];
    if (next < undecided.length && undecided[next] === i) {
      next += 1;
      const { notes, ...shown } = summary;
      if (contains(shown.name) || contains(shown.username) || shown.urls.some(contains) || shown.tags.some(contains)
        || (notes !== undefined && contains(notes))) kept.push(shown);
    } else {
      kept.push(summary);
    }
  }
  return kept;
}

class Alarm {
  #reference;
  #timer;

  constructor(handle) {
    this.#reference = new WeakRef(handle);
  }

  // Rings after left milliseconds, the check's answer; not at all for null.
  set(left) {
    clearTimeout(this.#timer);
    if (left === null) return;
    this.#timer = setTimeout(() => this.set(this.#reference.deref()?.check() ?? null), left);
    this.#timer.unref();
  }

  stop() {
    clearTimeout(this.#timer);
  }
}

const token = Symbol('vault');

class Vault {
  #handle;
  #name;
  #alarm;

  constructor(key, handle, name) {
    if (key !== token) throw new TypeError('vaults come from open() and create()');
    this.#handle = handle;
    this.#name = name;
    this.#alarm = new Alarm(handle);
    this.#alarm.set(handle.check());
  }

  /** The database name the vault was opened with. */
  get name() {
    return this.#name;
  }

  /** Whether the key is gone (lock(), a lifetime, a file under another salt). */
  get locked() {
    return this.#handle.check() === null;
  }

  /** Drops and wipes the key now. Methods made after this reject with vault_locked. */
  lock() {
    this.#alarm.stop();
    this.#handle.lock();
  }

  // Runs method on the handle after the checks, in the name's queue. The call
  // counts as made from now, while it waits in the queue too, until it
  // settles: meanwhile the vault is not idle.
  #run(check, method) {
    const { value, failure } = checked(check);
    if (failure) return failure;
    const handle = this.#handle;
    this.#alarm.set(handle.callMade());
    return enqueue(this.#name, () => method(handle, value)).finally(() => {
      this.#alarm.set(handle.callSettled());
    });
  }

  list() {
    return this.#run(() => null, async (handle) => unpacked(await handle.list()));
  }

  get(entryName) {
    return this.#run(() => checkString(entryName, 'entryName'), async (handle, name) => {
      const fields = await handle.get(name);
      return fields === null ? null : entryOf(fields);
    });
  }

  getMany(entryNames) {
    return this.#run(() => {
      if (!Array.isArray(entryNames)) throw typeFailure('entryNames must be an array');
      return entryNames.map((name, index) => checkString(name, `entryNames[${index}]`));
    }, async (handle, names) => unpackedEntries(await handle.getMany(names)));
  }

  entries() {
    return this.#run(() => null, async (handle) => summaries(await handle.entries(false)));
  }

  // Notes reach the script only for a search that asks for them, and only
  // for the comparison: the answer holds summaries.
  find(query, options) {
    const check = () => {
      const wanted = checkString(query, 'query').toLowerCase();
      const { notes = false } = checkOptions(options);
      if (typeof notes !== 'boolean') throw typeFailure('options.notes must be a boolean');
      return { wanted, notes };
    };
    // A query holding a lone surrogate has no UTF-8 form; U+FFFF, in no ASCII
    // text, leaves every entry beyond ASCII to the comparison here.
    return this.#run(check, async (handle, { wanted, notes }) =>
      summaries(await handle.entries(notes, wanted.isWellFormed() ? wanted : '\uffff'), wanted));
  }

  add(entry) {
    return this.#run(() => newEntryFields(entry, 'entry'), (handle, fields) => handle.add(fields));
  }

  // A list given replaces the entry's list (custom fields: all of them, shown
  // and hidden); otp '' removes the secret. Properties of other clients stay.
  edit(entryName, changes) {
    return this.#run(() => changeFields(checkString(entryName, 'entryName'), changes),
      (handle, { replaced, removed, set }) => handle.edit(entryName, replaced, removed, set));
  }

  // The one-time code of the entry now (options.time: milliseconds since the
  // epoch, instead of the clock), and the whole seconds it stays valid.
  code(entryName, options) {
    return this.#run(() => {
      checkString(entryName, 'entryName');
      const { time = Date.now() } = checkOptions(options);
      if (!Number.isFinite(time) || time < 0) throw new RangeError('options.time must be a time in milliseconds from 0');
      return time;
    }, async (handle, time) => {
      const fields = await handle.get(entryName);
      if (fields === null) throw failure('entry_does_not_exist', 'The database holds no entry of that name.');
      const { otp } = entryOf(fields);
      if (otp === '') throw failure('otp_not_set', 'The entry holds no one-time-code secret.');
      return codeAt(otp, time);
    });
  }

  remove(entryName) {
    return this.#run(() => checkString(entryName, 'entryName'), (handle, name) => handle.remove(name));
  }

  rename(from, to) {
    return this.#run(() => [checkString(from, 'from'), checkString(to, 'to')],
      (handle, [source, target]) => handle.rename(source, target));
  }

  history(entryName) {
    return this.#run(() => checkString(entryName, 'entryName'), async (handle, name) => {
      const versions = await handle.history(name);
      for (const version of versions) version.entry = entryOf(version.entry);
      return versions;
    });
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
      return { fields: entries.map((entry, index) => newEntryFields(entry, `entries[${index}]`)),
        fail: existing === 'fail' };
    }, (handle, { fields, fail }) => handle.addMany(fields, fail));
  }

  changePassphrase(newPassphrase) {
    return this.#run(() => checkString(newPassphrase, 'newPassphrase'),
      (handle, passphrase) => handle.changePassphrase(passphrase));
  }

  // Only the native read holds the name's queue: the scores and the breach
  // search run after it, on worker threads.
  audit(options) {
    const { value, failure } = checked(() => auditOptions(options));
    if (failure) return failure;
    return this.#run(() => null, async (handle) => unpacked(await handle.passwordAges()))
      .then((ages) => auditOf(ages, value));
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

  // Folder sync (lib/sync-folder.js, lib/sync-git.js): built on the methods above.
  syncFolder(dir, options) {
    const { value, failure } = checked(() => syncOptions(dir, options));
    return failure ?? require('./sync-folder').syncFolder(this, dir, value);
  }

  forgetDevice(dir, device) {
    const { value, failure } = checked(() => syncOptions(dir, { forget: checkString(device, 'device') }));
    return failure ?? require('./sync-folder').syncFolder(this, dir, value);
  }

  syncGit(dir, options) {
    const { value, failure } = checked(() => syncOptions(dir, options));
    return failure ?? require('./sync-git').syncGit(this, dir, value);
  }
}

function syncOptions(dir, options) {
  checkString(dir, 'dir');
  const given = checkOptions(options);
  return { deviceName: optionalString(given, 'deviceName', 'options'),
    remotePassphrase: optionalString(given, 'remotePassphrase', 'options'),
    forget: optionalString(given, 'forget', 'options') };
}

// A device without the database makes it from the copies in dir.
function joinFolder(name, passphrase, dir, options) {
  const { value, failure } = checked(() => {
    checkString(name, 'name');
    checkString(passphrase, 'passphrase');
    const given = checkOptions(options);
    return { ...syncOptions(dir, given), vaultOptions: {
      idleTimeout: lifetime(given, 'idleTimeout'), maxAge: lifetime(given, 'maxAge') } };
  });
  return failure ?? require('./sync-folder').joinFolder(name, passphrase, dir, value);
}

function folderDevices(name, dir) {
  const { failure } = checked(() => [checkString(name, 'name'), checkString(dir, 'dir')]);
  return failure ?? require('./sync-folder').folderDevices(name, dir);
}

const auditDefaults = { minScore: 3, maxAgeDays: 365 };

function auditOptions(options) {
  const given = checkOptions(options);
  const minScore = given.minScore ?? auditDefaults.minScore;
  if (!Number.isInteger(minScore) || minScore < 0 || minScore > 4) {
    throw new RangeError('options.minScore must be a whole number from 0 to 4');
  }
  const maxAgeDays = given.maxAgeDays ?? auditDefaults.maxAgeDays;
  if (!Number.isFinite(maxAgeDays) || maxAgeDays < 0) {
    throw new RangeError('options.maxAgeDays must be a number of days, 0 or more');
  }
  return { minScore, maxAgeDays, breachFile: optionalString(given, 'breachFile', 'options') };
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
      .then((handle) => new Vault(token, handle, name));
  };
}

module.exports = {
  open: unlock(native.open),
  create: unlock(native.create),
  joinFolder,
  folderDevices,
  Vault,
  generate,
  passphrase,
};
