// What a folder sync costs at 10,000 entries, against F (one checkKey on a
// tiny database: one Argon2id derivation), on an open vault:
//
// - a sync of a folder of 5 device copies, none changed since this device
//   last merged them (the aim: at most 0.05 F);
// - a sync that merges one changed copy, beside one vault merge of that same
//   copy plus one save (an edit of one entry) on the same vault (the aim: no more).
//
//   node bench/sync.mjs [runs]        (default 5 runs; medians)
//
// Each device is a storage root of its own under a temporary directory, removed at the end.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const runs = Number(process.argv[2] || 5);
const entries = 10000;
const passphrase = 'correct horse battery staple';
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-sync-bench-'));
const folder = path.join(base, 'Sync');
fs.mkdirSync(folder);
process.env.XDG_DATA_HOME = path.join(base, 'device-0');
const bridge = require('../lib/index.js');
const { create, joinFolder } = require('../lib/vault.js');

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const now = () => Number(process.hrtime.bigint()) / 1e6;

async function as(device, work) {
  process.env.XDG_DATA_HOME = path.join(base, `device-${device}`);
  return work();
}

async function timed(work, before = async () => {}) {
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    await before(i);
    const start = now();
    await work(i);
    times.push(now() - start);
  }
  return median(times);
}

try {
  await as(9, () => bridge.createDB('/tiny', passphrase));
  const f = await timed(() => as(9, () => bridge.checkKey('/tiny', passphrase)));

  const own = await as(0, () => create('/shared', passphrase));
  await as(0, () => own.addMany(Array.from({ length: entries }, (_, i) => ({
    name: `site ${i}`, username: `user${i}`, password: `pw-${i}-${'x'.repeat(12)}`, notes: `note ${i}` }))));
  await as(0, () => own.syncFolder(folder));
  const others = [];
  for (let device = 1; device <= 4; device += 1) {
    others.push((await as(device, () => joinFolder('/shared', passphrase, folder))).vault);
  }
  await as(0, () => own.syncFolder(folder));

  const unchanged = await timed(() => as(0, () => own.syncFolder(folder)));

  const changer = others[0];
  let changedFile = null;
  const oneChanged = await timed(() => as(0, () => own.syncFolder(folder)), async (i) => {
    await as(1, () => changer.edit(`site ${i}`, { password: `changed ${i}` }));
    changedFile = (await as(1, () => changer.syncFolder(folder))).file;
  });
  const bytes = fs.readFileSync(path.join(folder, changedFile));
  const salt = bytes.subarray(7, 23).toString('base64');
  const content = bytes.subarray(23).toString('base64');
  const merge = await timed(() => as(0, () => own.merge(salt, content)));
  const save = await timed((i) => as(0, () => own.edit(`site ${i}`, { notes: `saved ${i}` })));

  const ratio = (ms) => (ms / f).toFixed(3);
  console.log(`F = ${f.toFixed(1)} ms; ${entries} entries, 5 device copies; medians of ${runs} runs`);
  console.log('| sync | ms | F | aim |');
  console.log('|---|---|---|---|');
  console.log(`| unchanged folder | ${unchanged.toFixed(2)} | ${ratio(unchanged)} | ≤ 0.05 F |`);
  console.log(`| one changed copy merged | ${oneChanged.toFixed(1)} | ${ratio(oneChanged)} | ≤ merge + save = ${ratio(merge + save)} F |`);
  console.log(`| (a vault merge of that copy) | ${merge.toFixed(1)} | ${ratio(merge)} | |`);
  console.log(`| (one save: an edit of one entry) | ${save.toFixed(1)} | ${ratio(save)} | |`);
  for (const vault of [own, ...others]) vault.lock();
} finally {
  fs.rmSync(base, { recursive: true, force: true });
}
