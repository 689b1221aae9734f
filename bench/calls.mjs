// Time and memory of every script call at 10, 1,000 and 10,000 entries.
//
// Time is given as the ratio to F, one checkKey on a tiny database (one
// Argon2id derivation, the floor of every call that needs a key), median over
// the runs. Memory: the peak beyond the derivation's 64 MiB and what the
// process still holds after the call, both over its size just before it.
// Every measured call runs alone in a child process of its own.
//
//   node bench/calls.mjs [runs]        (default 5 runs)
//
// BENCH_CALLS=mergeDb,createEntry and BENCH_SIZES=1000,10000 measure only
// those calls and sizes (F is always measured).
//
// Vaults are generated here as document text, sealed once with writeData and
// copied with fetchSalt/fetchEncrypted and createDbFromRemote. Everything lives
// under a temporary HOME and XDG_DATA_HOME that is removed at the end.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const script = fileURLToPath(import.meta.url);
const require = createRequire(import.meta.url);
const allSizes = [10, 1000, 10000];
const sizes = process.env.BENCH_SIZES ? process.env.BENCH_SIZES.split(',').map(Number) : allSizes;
const passphrase = 'correct horse battery staple';
const derivationBytes = 64 * 1024 * 1024;
const mib = 1024 * 1024;

// ---------------------------------------------------------------- documents

// A small deterministic generator, so that every run measures the same vaults.
function randomSource(seed) {
  let state = BigInt(seed) | 1n;
  return () => {
    state ^= state << 13n; state &= 0xffffffffffffffffn;
    state ^= state >> 7n;
    state ^= state << 17n; state &= 0xffffffffffffffffn;
    return Number(state >> 11n) / 2 ** 53;
  };
}

const characters =
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,-_!?@#$%&*()+=';

function textOf(random, shortest, longest) {
  const length = shortest + Math.floor(random() * (longest - shortest + 1));
  let text = '';
  for (let i = 0; i < length; i += 1) text += characters[Math.floor(random() * characters.length)];
  return text;
}

const hexId = () => randomBytes(16).toString('hex');
const str = (text) => JSON.stringify(text);

// The module's compact form: members in key order, ", " and ": " between them.
function entryJson(entry) {
  const { notes, password, username } = entry.properties;
  return `{"edited": "0", "name": ${str(entry.name)}, "properties": {"notes": ${str(notes)}, ` +
    `"password": ${str(password)}, "username": ${str(username)}}}`;
}

function recordJson(record) {
  return `{"action": "${record.action}", "entry": ${entryJson(record.entry)}, ` +
    `"entry_name": ${str(record.entry.name)}, "id": "${record.id}", ` +
    `"parent_id": "${record.parentId}", "t": "${record.t}"}`;
}

// entryCount entries with names, usernames and passwords of 10 to 40
// characters and notes of about 100, five records each: ADD, then four
// UPDATEs that change the password, the rounds interleaved in time.
function makeVault(entryCount, seed) {
  const random = randomSource(seed);
  const entries = [];
  const names = new Set();
  while (entries.length < entryCount) {
    const name = textOf(random, 10, 40);
    if (names.has(name)) continue;
    names.add(name);
    entries.push({
      name,
      properties: { notes: textOf(random, 90, 110), password: textOf(random, 10, 40),
        username: textOf(random, 10, 40) },
    });
  }
  const log = [];
  let micros = 1700000000000000;
  for (let round = 0; round < 5; round += 1) {
    for (const entry of entries) {
      if (round > 0) entry.properties = { ...entry.properties, password: textOf(random, 10, 40) };
      micros += 1 + Math.floor(random() * 1000);
      log.push({ action: round === 0 ? 'ADD' : 'UPDATE', entry: { ...entry }, id: hexId(),
        parentId: log.length ? log[log.length - 1].id : '', t: micros });
    }
  }
  return { entries, log, micros };
}

function vaultText({ entries, log, micros }) {
  const sorted = [...entries].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  return `{"edited": "${micros}", "entries": {` +
    sorted.map((entry) => `${str(entry.name)}: ${entryJson(entry)}`).join(', ') +
    `}, "log": [${log.map(recordJson).join(', ')}], "name": ""}`;
}

// The same vault with count more ADD records at its end, as a remote copy has them.
function withNewRecords(vault, count, seed) {
  const random = randomSource(seed);
  const entries = [...vault.entries];
  const log = [...vault.log];
  let { micros } = vault;
  for (let i = 0; i < count; i += 1) {
    const entry = { name: `remote ${textOf(random, 10, 30)}`, properties: {
      notes: textOf(random, 90, 110), password: textOf(random, 10, 40),
      username: textOf(random, 10, 40) } };
    entries.push(entry);
    micros += 1000;
    log.push({ action: 'ADD', entry, id: hexId(), parentId: log[log.length - 1].id, t: micros });
  }
  return { entries, log, micros };
}

// ------------------------------------------------------------------ memory

function status() {
  const text = fs.readFileSync('/proc/self/status', 'utf8');
  const field = (name) => Number(text.match(new RegExp(`${name}:\\s+(\\d+)`))[1]) * 1024;
  return { rss: field('VmRSS'), hwm: field('VmHWM') };
}

// The peak resident size is reset to the current one.
const resetPeak = () => fs.writeFileSync('/proc/self/clear_refs', '5');

// ----------------------------------------------------------------- calls

// Each call: derivations it makes, setup (not measured) and the measured call.
// setup gets the bridge and the vault's facts and returns the call's arguments.
function copyOf(bridge, from, to) {
  bridge.createDbFromRemote(to, bridge.fetchSalt(from), bridge.fetchEncrypted(from));
  return to;
}

const calls = {
  F: { derivations: 1, setup: () => ['/tiny', passphrase], run: (b, a) => b.checkKey(...a) },
  createDB: {
    derivations: 1,
    setup: (b, v) => [copyOf(b, v.name, '/work-copy'), passphrase],
    run: (b, a) => b.createDB(...a),
  },
  databaseExists: { derivations: 0, setup: (b, v) => [v.name], run: (b, a) => b.databaseExists(...a) },
  fetchEntries: {
    derivations: 1, setup: (b, v) => [v.name, passphrase], run: (b, a) => b.fetchEntries(...a),
  },
  fetchEntry: {
    derivations: 1,
    setup: (b, v) => [v.name, passphrase, v.entryName],
    run: (b, a) => b.fetchEntry(...a),
  },
  createEntry: {
    derivations: 1,
    setup: (b, v) => [copyOf(b, v.name, '/work-copy'), passphrase, JSON.stringify({
      entry_name: 'a new entry of the benchmark', username: 'someone@example.org',
      password: 'Tr0ub4dor&3-horse-staple', notes: 'x'.repeat(100) })],
    run: (b, a) => b.createEntry(...a),
  },
  editEntry: {
    derivations: 1,
    setup: (b, v) => [copyOf(b, v.name, '/work-copy'), passphrase, JSON.stringify({
      entry_name: v.entryName, username: 'someone@example.org',
      password: 'Tr0ub4dor&3-horse-staple', notes: 'y'.repeat(100) })],
    run: (b, a) => b.editEntry(...a),
  },
  checkKey: { derivations: 1, setup: (b, v) => [v.name, passphrase], run: (b, a) => b.checkKey(...a) },
  generatePassword: {
    derivations: 0, setup: () => [32, characters], run: (b, a) => b.generatePassword(...a),
  },
  fetchSalt: { derivations: 0, setup: (b, v) => [v.name], run: (b, a) => b.fetchSalt(...a) },
  fetchEncrypted: { derivations: 0, setup: (b, v) => [v.name], run: (b, a) => b.fetchEncrypted(...a) },
  // The usual merge: a remote copy made from this database, so of its salt.
  mergeDb: {
    derivations: 1,
    setup: (b, v) => [copyOf(b, v.name, '/work-copy'), passphrase, passphrase,
      b.fetchSalt(v.remoteCopyName), b.fetchEncrypted(v.remoteCopyName)],
    run: (b, a) => b.mergeDb(...a),
    check: (result) => result === '{"passphrase_conflict": false, "push_pending": false, "status": "success"}',
  },
  // A remote database of its own salt: both keys derived at once.
  'mergeDb (other salt)': {
    derivations: 2,
    setup: (b, v) => [copyOf(b, v.name, '/work-copy'), passphrase, passphrase,
      b.fetchSalt(v.remoteName), b.fetchEncrypted(v.remoteName)],
    run: (b, a) => b.mergeDb(...a),
    check: (result) => result === '{"passphrase_conflict": false, "push_pending": false, "status": "success"}',
  },
  createDbFromRemote: {
    derivations: 0,
    setup: (b, v) => ['/work-copy', b.fetchSalt(v.name), b.fetchEncrypted(v.name)],
    run: (b, a) => b.createDbFromRemote(...a),
  },
  writeData: {
    derivations: 1,
    setup: (b, v) => ['/work-data', passphrase, b.readData(v.name, passphrase)],
    run: (b, a) => b.writeData(...a),
  },
  readData: { derivations: 1, setup: (b, v) => [v.name, passphrase], run: (b, a) => b.readData(...a) },
};

// The methods of require('bridge/vault'), each on a vault opened in the setup
// (its one derivation not measured) and used once there (a list), as in a
// client that has the vault open, and measured until its promise settles.
// addMany adds as many entries as the size says into an empty vault. "get
// after a change elsewhere" is the first read after another process saved
// the file; "lock" drops the document the vault holds.
const newEntry = { name: 'a new entry of the benchmark', username: 'someone@example.org',
  password: 'Tr0ub4dor&3-horse-staple', notes: 'x'.repeat(100) };

function entriesToImport(count) {
  const random = randomSource(count + 7);
  return Array.from({ length: count }, (_, i) => ({ name: `imported ${i} ${textOf(random, 10, 30)}`,
    username: textOf(random, 10, 40), password: textOf(random, 10, 40), notes: textOf(random, 90, 110) }));
}

// Another process that adds one entry to the database with createEntry when
// told to, then ends. It is started before the vault is opened: a process
// started later is a fork of this one, which leaves every page the vault
// holds copy-on-write, so that the vault's first write to each page after it
// takes a fault, a cost of the benchmark's own making (a client that changes
// the file from another program forks nothing).
function startWriter(name) {
  const index = JSON.stringify(path.resolve(path.dirname(script), '..', 'lib', 'index.js'));
  const entry = JSON.stringify({ entry_name: 'changed elsewhere', username: 'u', password: 'p', notes: '' });
  const writer = spawn(process.execPath, ['-e', `const bridge = require(${index}); ` +
    `process.stdin.once('data', () => { const answer = bridge.createEntry(${JSON.stringify(name)}, ` +
    `${JSON.stringify(passphrase)}, ${JSON.stringify(entry)}); process.stdout.write(answer); process.exit(0); });`],
  { stdio: ['pipe', 'pipe', 'inherit'] });
  return {
    async change() {
      let answer = '';
      writer.stdout.on('data', (piece) => { answer += piece; });
      const exited = once(writer, 'exit');
      writer.stdin.end('change\n');
      const [code] = await exited;
      if (code !== 0 || answer.includes('"status": "error"')) throw new Error(`the writer answered ${answer}`);
    },
  };
}

const vaultMethods = {
  open: { derivations: 1, setup: async (vault, v) => [v.name], run: (vault, [name], b) => b.vaultModule.open(name, passphrase) },
  list: { setup: async () => [], run: (vault) => vault.list() },
  get: { setup: async (vault, v) => [v.entryName], run: (vault, [name]) => vault.get(name) },
  history: { setup: async (vault, v) => [v.entryName], run: (vault, [name]) => vault.history(name) },
  entries: { setup: async () => [], run: (vault) => vault.entries() },
  find: { setup: async () => ['ab'], run: (vault, [query]) => vault.find(query) },
  'get after a change elsewhere': {
    copy: true,
    beforeOpen: (v) => startWriter(v.name),
    setup: async (vault, v) => {
      await v.before.change();
      return [v.entryName];
    },
    run: (vault, [name]) => vault.get(name),
  },
  lock: { setup: async () => [], run: (vault) => vault.lock() },
  add: { copy: true, setup: async () => [newEntry], run: (vault, [entry]) => vault.add(entry) },
  edit: {
    copy: true,
    setup: async (vault, v) => [v.entryName],
    run: (vault, [name]) => vault.edit(name, { password: 'Tr0ub4dor&3-horse-staple' }),
  },
  remove: { copy: true, setup: async (vault, v) => [v.entryName], run: (vault, [name]) => vault.remove(name) },
  rename: {
    copy: true,
    setup: async (vault, v) => [v.entryName],
    run: (vault, [name]) => vault.rename(name, 'a renamed entry of the benchmark'),
  },
  restore: {
    copy: true,
    setup: async (vault, v) => [v.entryName, (await vault.history(v.entryName))[0].id],
    run: (vault, [name, id]) => vault.restore(name, id),
  },
  addMany: {
    empty: true,
    setup: async (vault, v) => [entriesToImport(v.size)],
    run: (vault, [entries]) => vault.addMany(entries),
  },
  exportTexts: { setup: async () => [], run: (vault) => vault.exportTexts() },
  merge: {
    copy: true,
    setup: async (vault, v, b) => [b.fetchSalt(v.remoteCopyName), b.fetchEncrypted(v.remoteCopyName)],
    run: (vault, [salt, content]) => vault.merge(salt, content),
  },
  changePassphrase: {
    copy: true, derivations: 1, setup: async () => [], run: (vault) => vault.changePassphrase('another passphrase'),
  },
};

for (const [method, { copy, empty, derivations = 0, beforeOpen, setup, run }] of Object.entries(vaultMethods)) {
  calls[`vault ${method}`] = {
    derivations,
    vault: true,
    setup: async (b, v) => {
      const vaultModule = require('../lib/vault.js');
      b.vaultModule = vaultModule;
      let name = v.name;
      if (copy) name = copyOf(b, v.name, '/work-copy');
      if (empty) {
        name = '/work-empty';
        b.createDB(name, passphrase);
      }
      const before = beforeOpen?.({ ...v, name });
      const vault = await vaultModule.open(name, passphrase);
      if (method !== 'open') await vault.list();
      return [vault, await setup(vault, { ...v, name, before }, b)];
    },
    run: (b, [vault, args]) => run(vault, args, b),
  };
}

// In the child: warm up with one F, set up, then measure the one call.
async function child(callName, vaultJson) {
  const bridge = require('../lib/index.js');
  const vault = JSON.parse(vaultJson);
  const call = calls[callName];
  if (!bridge.checkKey('/tiny', passphrase)) throw new Error('the tiny database does not open');
  const args = await call.setup(bridge, vault);
  resetPeak();
  const before = status().rss;
  const start = process.hrtime.bigint();
  let result = call.run(bridge, args);
  if (call.vault) result = (await result) ?? true;
  const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  const { rss: after, hwm: peak } = status();
  const ok = call.check ? call.check(result) : result !== false && result !== null && result !== 'null' &&
    !(typeof result === 'string' && result.includes('"status": "error"'));
  if (!ok) throw new Error(`${callName} answered ${String(result).slice(0, 200)}`);
  process.stdout.write(JSON.stringify({ elapsed, before, peak, after }));
}

function measure(callName, vault) {
  const result = spawnSync(process.execPath, [script, '--child', callName, JSON.stringify(vault)],
    { encoding: 'utf8', maxBuffer: 1 << 20 });
  if (result.status !== 0) throw new Error(`${callName}: ${result.stderr}`);
  return JSON.parse(result.stdout);
}

// ------------------------------------------------------------------ report

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Targets at 1,000 and 10,000 entries: time as a ratio to F; peak beyond the
// derivation and kept after, as multiples of the document.
const targets = {
  checkKey: [1.10, 1.60, 4], fetchEntries: [1.10, 1.60, 4], fetchEntry: [1.10, 1.60, 4],
  createEntry: [1.30, 3.20, 6], editEntry: [1.30, 3.20, 6], mergeDb: [1.50, 5.50, 8],
  'mergeDb (other salt)': [1.60, 5.50, 8],
  // The vault's methods on a vault that holds its document (the file unchanged
  // since its last call); the first read after a change elsewhere is held to
  // fetchEntry's cost minus one derivation (BENCHMARKS.md).
  'vault list': [0.05, 0.05], 'vault get': [0.01, 0.01], 'vault history': [0.01, 0.01],
  'vault entries': [0.10, 0.10], 'vault find': [0.10, 0.10],
  'vault add': [0.15, 1.00], 'vault edit': [0.15, 1.00], 'vault remove': [0.15, 1.00],
  'vault rename': [0.15, 1.00], 'vault restore': [0.15, 1.00], 'vault addMany': [2.00],
  fetchSalt: [0.02, 0.02, 4], fetchEncrypted: [0.08, 0.70, 4], createDbFromRemote: [0.15, 1.20, 4],
};

function parent(runs) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-bench-'));
  process.env.HOME = root;
  process.env.XDG_DATA_HOME = path.join(root, 'data');
  try {
    const bridge = require('../lib/index.js');
    bridge.createDB('/tiny', passphrase);
    const vaults = {};
    // The tiny vault always: F is measured on it.
    for (const size of new Set([10, ...sizes])) {
      const vault = makeVault(size, size);
      const text = vaultText(vault);
      const name = `/vault-${size}`;
      const remoteName = `/remote-${size}`;
      const remoteCopyName = `/remote-copy-${size}`;
      bridge.writeData(name, passphrase, text);
      bridge.writeData(remoteName, passphrase, vaultText(withNewRecords(vault, 10, size + 1)));
      // Ten new entries in a copy of the vault, which keeps its salt.
      copyOf(bridge, name, remoteCopyName);
      for (let i = 0; i < 10; i += 1) {
        const answer = bridge.createEntry(remoteCopyName, passphrase, JSON.stringify({
          entry_name: `remote ${i}`, username: 'someone@example.org', password: `password ${i}`,
          notes: 'n'.repeat(100) }));
        if (!answer.includes('"status": "success"')) throw new Error(answer);
      }
      vaults[size] = { name, remoteName, remoteCopyName, entryName: vault.entries[0].name,
        bytes: Buffer.byteLength(text), size };
    }

    const chosen = process.env.BENCH_CALLS?.split(',');
    const names = Object.keys(calls).filter((name) => name !== 'F' && (!chosen || chosen.includes(name)));
    const samples = {};  // samples[call][size] = [{ ratio, peak, kept }]
    const floors = [];
    for (let run = 0; run < runs; run += 1) {
      const floor = median([0, 1, 2].map(() => measure('F', vaults[10]).elapsed));
      floors.push(floor);
      for (const name of names) {
        for (const size of sizes) {
          const m = measure(name, vaults[size]);
          ((samples[name] ??= {})[size] ??= []).push({
            ratio: m.elapsed / floor,
            // 0 where the derivations themselves were the peak (they run at once).
            peak: Math.max(0, m.peak - m.before - calls[name].derivations * derivationBytes),
            kept: m.after - m.before,
          });
        }
      }
    }
    report(names, samples, floors, vaults, runs);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

function report(names, samples, floors, vaults, runs) {
  const f = median(floors);
  const largest = sizes[sizes.length - 1];
  const docs = sizes.map((size) => `${size.toLocaleString('en-US')}: ${(vaults[size].bytes / mib).toFixed(2)} MiB`);
  const lines = [];
  lines.push(`F = ${f.toFixed(1)} ms (checkKey on a tiny database, median of ${runs} runs). ` +
    `Documents: ${docs.join(', ')}.`);
  lines.push('');
  lines.push('Time, median ratio to F (target at 1,000 / 10,000 entries):');
  lines.push('');
  const heads = sizes.map((size) => size.toLocaleString('en-US'));
  const bars = sizes.map(() => '---');
  lines.push(`| call | ${heads.join(' | ')} | target 1,000 | target 10,000 |`);
  lines.push(`|---|${bars.join('|')}|---|---|`);
  for (const name of names) {
    const ratios = sizes.map((size) => median(samples[name][size].map((s) => s.ratio)).toFixed(2));
    const target = (targets[name] ?? []).slice(0, 2).map((value) => `≤ ${value.toFixed(2)}`);
    while (target.length < 2) target.push('');
    lines.push(`| ${name} | ${ratios.join(' | ')} | ${target.join(' | ')} |`);
  }
  lines.push('');
  lines.push('Memory, median MiB over the size before the call: peak beyond the derivations / kept after ' +
    `(× document at ${largest.toLocaleString('en-US')} entries; target peak × document, kept ≤ 1 ×):`);
  lines.push('');
  lines.push(`| call | ${heads.join(' | ')} | × document at ${largest.toLocaleString('en-US')} | target peak |`);
  lines.push(`|---|${bars.join('|')}|---|---|`);
  const show = (bytes) => (bytes / mib).toFixed(1);
  for (const name of names) {
    const cells = sizes.map((size) => {
      const s = samples[name][size];
      return `${show(median(s.map((x) => x.peak)))} / ${show(median(s.map((x) => x.kept)))}`;
    });
    const big = samples[name][largest];
    const doc = vaults[largest].bytes;
    const multiples = `${(median(big.map((x) => x.peak)) / doc).toFixed(1)} / ${(median(big.map((x) => x.kept)) / doc).toFixed(1)}`;
    const target = targets[name]?.[2] ? `≤ ${targets[name][2]} ×` : '';
    lines.push(`| ${name} | ${cells.join(' | ')} | ${multiples} | ${target} |`);
  }
  console.log(lines.join('\n'));
}

if (process.argv[2] === '--child') {
  await child(process.argv[3], process.argv[4]);
} else {
  parent(Number(process.argv[2] ?? 5));
}
