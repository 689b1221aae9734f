'use strict';
// Sync through a folder that a file sync tool replicates (Syncthing,
// Nextcloud, Dropbox, OneDrive, a git working tree). Each device writes one
// sealed copy of the database there, under a name of its own, and merges
// the other devices' copies. Two devices never write one file, so the tool
// never has to choose between them; where it still makes a conflict copy
// (an old version delivered late, a file restored), that copy is merged
// like any other and removed by the device it belongs to.
//
// What this device last merged and wrote lives in the device state beside
// the database (device-state.js), never in the folder: an unchanged copy is
// known by its file identity, or by its hash when only the identity moved,
// and costs no decryption.
const crypto = require('node:crypto');
const fsp = require('node:fs/promises');
const path = require('node:path');
const { DeviceState, databaseIdentity, fileIdentity } = require('./device-state');
const copyNames = require('./copy-names');

const magic = Buffer.from('TPDB001', 'latin1');
const headerLength = 23; // magic and salt
const smallestCopy = 63; // magic, salt, nonce and tag around an empty plaintext
const staleTemporary = 60 * 1000;

function failure(code, message) {
  return Object.assign(new Error(message), { code });
}

// The two sync texts of a sealed copy's bytes, or the reason it is none.
function textsOf(bytes, ownSalt) {
  if (bytes.length < smallestCopy) return { reason: 'half_written' };
  if (!bytes.subarray(0, magic.length).equals(magic)) return { reason: 'does_not_load' };
  const salt = bytes.subarray(magic.length, headerLength).toString('base64');
  return { salt, content: bytes.subarray(headerLength).toString('base64'), sameSalt: salt === ownSalt };
}

function hashOf(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

async function syncDirectory(dir) {
  if (process.platform === 'win32') return; // Windows opens no directory for a flush
  const handle = await fsp.open(dir, 'r');
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

// A file in dir that readers see whole or not at all: a temporary file,
// flushed, renamed over the target, the directory flushed.
async function writeWhole(dir, fileName, bytes) {
  const target = path.join(dir, fileName);
  const temporary = path.join(dir, copyNames.temporaryName(fileName, crypto.randomBytes(6).toString('hex')));
  const handle = await fsp.open(temporary, 'wx', 0o600);
  try {
    await handle.writeFile(bytes);
    await handle.sync();
  } finally {
    await handle.close();
  }
  try {
    await renameRetried(temporary, target);
  } catch (error) {
    await fsp.rm(temporary, { force: true });
    throw error;
  }
  await syncDirectory(dir);
  return fileIdentity(await fsp.stat(target, { bigint: true }));
}

// Windows refuses a rename over a file that a reader (the sync tool) holds open for a moment.
async function renameRetried(from, to) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await fsp.rename(from, to);
    } catch (error) {
      if (attempt >= 20 || !['EPERM', 'EBUSY', 'EACCES'].includes(error.code)) throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// The temporary files of this device that a sync killed midway left behind.
async function removeStaleTemporaries(dir, listing, ownFile) {
  const now = Date.now();
  for (const fileName of listing) {
    if (!copyNames.isTemporaryOf(fileName, ownFile)) continue;
    const full = path.join(dir, fileName);
    try {
      if (now - (await fsp.stat(full)).mtimeMs > staleTemporary) await fsp.rm(full, { force: true });
    } catch {
      // gone already
    }
  }
}

async function readSalt(file) {
  const handle = await fsp.open(file, 'r');
  try {
    const header = Buffer.alloc(headerLength);
    const { bytesRead } = await handle.read(header, 0, headerLength, 0);
    return bytesRead === headerLength ? header.subarray(magic.length).toString('base64') : null;
  } finally {
    await handle.close();
  }
}

// Merges one copy whose bytes changed; answers its line of the report.
async function mergeCopy(vault, bytes, ownSalt, remotePassphrase) {
  const texts = textsOf(bytes, await ownSalt());
  if (texts.reason) return { status: 'skipped', reason: texts.reason };
  const attempts = texts.sameSalt || remotePassphrase === undefined ? [{}] : [{}, { remotePassphrase }];
  for (const options of attempts) {
    let result;
    try {
      result = await vault.merge(texts.salt, texts.content, options);
    } catch (error) {
      if (error.code === 'remote_load_error') return { status: 'skipped', reason: 'does_not_load' };
      if (['invalid_sealed_data', 'base64_decode_error', 'invalid_salt'].includes(error.code)) {
        return { status: 'skipped', reason: 'half_written' };
      }
      throw error;
    }
    if (!result.passphrase_conflict) {
      const { added, changed, removed, conflicts } = result;
      return { status: 'merged', added, changed, removed, conflicts,
        passphraseTaken: options.remotePassphrase !== undefined };
    }
  }
  // Every passphrase comes with a salt of its own: a copy under this
  // database's salt that does not open was cut short or damaged.
  return { status: 'skipped', reason: texts.sameSalt ? 'half_written' : 'other_passphrase' };
}

// One sync of an open vault through dir; answers the report.
async function syncFolder(vault, dir, options = {}) {
  const { deviceName, remotePassphrase, forget } = options;
  if (vault.locked) throw failure('vault_locked', 'the vault is locked');
  const folder = path.resolve(dir);
  const state = await DeviceState.load(vault.name, { deviceName });
  const own = state.device();
  const seen = state.folder(folder);
  const dbFile = state.databaseFile;
  const identityBefore = databaseIdentity(await fsp.stat(dbFile, { bigint: true }));
  const ownFile = copyNames.copyName(vault.name, own);

  const listing = await fsp.readdir(folder);
  await removeStaleTemporaries(folder, listing, ownFile);
  let salt = null;
  const ownSalt = async () => salt ?? (salt = await readSalt(dbFile));
  const report = [];
  const toRemove = [];
  let publish = seen.published === null || seen.published.database !== identityBefore;
  // The database as this sync's own merges left it: a change of another
  // writer's after that is published like any change made here.
  let leftByMerges = identityBefore;
  for (const fileName of listing.sort()) {
    const copy = copyNames.parse(vault.name, fileName);
    if (!copy) continue;
    const isOwn = copy.id === own.id;
    const isOwnMain = isOwn && !copy.conflict && fileName === ownFile;
    const full = path.join(folder, fileName);
    let stats;
    try {
      stats = await fsp.stat(full, { bigint: true });
    } catch {
      continue; // removed while we looked
    }
    if (!stats.isFile()) continue;
    const identity = fileIdentity(stats);
    const line = { device: copy.id, deviceName: copy.name, file: fileName, conflictCopy: copy.conflict };
    if (isOwnMain && seen.published && identity === seen.published.copy) continue;
    const known = isOwnMain ? ownCopyKnown(seen) : seen.copies[fileName];
    const retry = known?.skipped === 'other_passphrase' && remotePassphrase !== undefined;
    if (known && known.identity === identity && !retry) {
      report.push(known.skipped ? { ...line, status: 'skipped', reason: known.skipped } : { ...line, status: 'unchanged' });
      if (!known.skipped && isOwn && copy.conflict) toRemove.push(fileName);
      continue;
    }
    let bytes;
    try {
      bytes = await fsp.readFile(full);
    } catch {
      continue;
    }
    const hash = hashOf(bytes);
    if (known && known.hash === hash && !retry) {
      if (isOwnMain) seen.published.copy = identity;
      else seen.copies[fileName] = { ...known, identity };
      report.push(known.skipped ? { ...line, status: 'skipped', reason: known.skipped } : { ...line, status: 'unchanged' });
      if (!known.skipped && isOwn && copy.conflict) toRemove.push(fileName);
      continue;
    }
    const merged = await mergeCopy(vault, bytes, ownSalt, remotePassphrase);
    if (merged.status === 'merged') leftByMerges = databaseIdentity(await fsp.stat(dbFile, { bigint: true }));
    const { passphraseTaken, ...shown } = merged;
    if (isOwnMain) {
      // Not what this device wrote (an old version delivered late, or the
      // database restored from an older backup): merged, then written anew.
      publish = true;
      if (merged.status === 'merged') report.push({ ...line, ...shown });
      continue;
    }
    if (merged.status === 'merged') {
      seen.copies[fileName] = { identity, hash };
      if (passphraseTaken || isOwn) publish = true;
      if (passphraseTaken) salt = null;
      if (isOwn && copy.conflict) toRemove.push(fileName);
      report.push({ ...line, ...shown });
    } else {
      seen.copies[fileName] = { identity, hash, skipped: merged.reason };
      report.push({ ...line, ...merged });
    }
  }

  let forgotten = null;
  if (forget !== undefined) forgotten = forgetting(report, forget, own);
  if (forgotten) publish = true;

  if (!listing.includes(ownFile)) publish = true;
  const databaseNow = databaseIdentity(await fsp.stat(dbFile, { bigint: true }));
  if (databaseNow !== leftByMerges) publish = true;
  let published = false;
  if (publish) {
    const database = databaseIdentity(await fsp.stat(dbFile, { bigint: true }));
    const texts = await vault.exportTexts();
    const bytes = Buffer.concat([magic, Buffer.from(texts.salt, 'base64'), Buffer.from(texts.content, 'base64')]);
    const copy = await writeWhole(folder, ownFile, bytes);
    seen.published = { database, copy, hash: hashOf(bytes) };
    published = true;
    // Copies this device wrote under an earlier device name.
    for (const fileName of listing) {
      const parsed = copyNames.parse(vault.name, fileName);
      if (parsed && parsed.id === own.id && !parsed.conflict && fileName !== ownFile) toRemove.push(fileName);
    }
  } else {
    // Only merges changed the file since this device last wrote its copy:
    // that copy holds every change made here, and what came in stands in
    // the copies it came from. Writing it again would only make every other
    // device merge it once more.
    seen.published.database = databaseNow;
  }
  if (forgotten) toRemove.push(...forgotten);
  for (const fileName of toRemove) {
    await fsp.rm(path.join(folder, fileName), { force: true });
    delete seen.copies[fileName];
  }
  if (toRemove.length) await syncDirectory(folder);
  for (const fileName of Object.keys(seen.copies)) {
    if (!listing.includes(fileName)) delete seen.copies[fileName];
  }
  await state.save();
  return { device: own.id, deviceName: own.name, file: ownFile, published, copies: report };
}

// What this device last wrote as its own copy, in the form of a merged copy's record.
function ownCopyKnown(seen) {
  return seen.published && { identity: seen.published.copy, hash: seen.published.hash };
}

// The files of the device named by forget (its id or its name), once every
// one of them is merged into this database; a failure otherwise.
function forgetting(report, forget, own) {
  const lines = report.filter((line) => line.device === forget || line.deviceName === forget);
  if (forget === own.id || forget === own.name) throw failure('invalid_data', 'a device cannot forget itself');
  if (lines.length === 0) throw failure('ENOENT', `no copy of a device "${forget}" in the folder`);
  const devices = new Set(lines.map((line) => line.device));
  if (devices.size > 1) throw failure('invalid_data', `more than one device is named "${forget}": give its id`);
  const unmerged = lines.find((line) => line.status === 'skipped');
  if (unmerged) {
    throw failure('invalid_data', `the copy ${unmerged.file} was not merged (${unmerged.reason}): nothing was removed`);
  }
  return lines.map((line) => line.file);
}

// The devices whose copies are in dir, from the folder alone (nothing is opened).
async function folderDevices(name, dir) {
  const state = await DeviceState.load(name, { create: false });
  const ownId = state?.device().id ?? null;
  const devices = new Map();
  for (const fileName of (await fsp.readdir(path.resolve(dir))).sort()) {
    const copy = copyNames.parse(name, fileName);
    if (!copy) continue;
    let stats;
    try {
      stats = await fsp.stat(path.join(dir, fileName));
    } catch {
      continue;
    }
    const device = devices.get(copy.id) ?? { id: copy.id, name: copy.name, own: copy.id === ownId, written: null,
      files: [] };
    device.files.push(fileName);
    if (!copy.conflict) device.name = copy.name;
    const written = stats.mtime.toISOString();
    if (device.written === null || written > device.written) device.written = written;
    devices.set(copy.id, device);
  }
  return [...devices.values()];
}

// Makes the database name from the copies in dir on a device that has none,
// opens it with passphrase and syncs: answers { vault, report }.
async function joinFolder(name, passphrase, dir, options = {}) {
  const vaultApi = require('./vault');
  const asyncApi = require('./async');
  if (await asyncApi.databaseExists(name)) throw failure('database_already_exists', `a database ${name} already exists`);
  const folder = path.resolve(dir);
  const candidates = [];
  for (const fileName of await fsp.readdir(folder)) {
    if (!copyNames.parse(name, fileName)) continue;
    try {
      const stats = await fsp.stat(path.join(folder, fileName));
      if (stats.isFile()) candidates.push({ fileName, written: stats.mtimeMs });
    } catch {
      // gone
    }
  }
  if (candidates.length === 0) throw failure('ENOENT', `no copy of ${name} in the folder`);
  candidates.sort((a, b) => b.written - a.written);
  for (const { fileName } of candidates) {
    let texts;
    let bytes;
    let stats;
    try {
      stats = await fsp.stat(path.join(folder, fileName), { bigint: true });
      bytes = await fsp.readFile(path.join(folder, fileName));
      texts = textsOf(bytes, null);
    } catch {
      continue;
    }
    if (texts.reason) continue;
    await asyncApi.createDbFromRemote(name, texts.salt, texts.content);
    let vault;
    try {
      vault = await vaultApi.open(name, passphrase, options.vaultOptions);
    } catch (error) {
      if (error.code === 'wrong_passphrase' || error.code === 'database_load_error') continue;
      throw error;
    }
    // The copy it was made from holds nothing new: the sync that follows need not merge it.
    const state = await DeviceState.load(name, { deviceName: options.deviceName });
    if (copyNames.parse(name, fileName).id !== state.device().id) {
      state.folder(folder).copies[fileName] = { identity: fileIdentity(stats), hash: hashOf(bytes) };
      await state.save();
    }
    return { vault, report: await syncFolder(vault, folder, options) };
  }
  await fsp.rm(require('./storage-directory').databaseFile(name), { force: true });
  throw failure('wrong_passphrase', `no copy of ${name} in the folder opens with that passphrase`);
}

module.exports = { syncFolder, folderDevices, joinFolder, textsOf };
