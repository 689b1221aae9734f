// The vault's audit of 10,000 entries (distinct passwords of 10 to 40
// characters, each scored by zxcvbn once), without and with the offline
// breach check against a Pwned Passwords file of 10 million lines (sorted
// SHA1:COUNT, CRLF, about 470 MB) generated here under a temporary directory
// and removed at the end; one in a hundred of the vault's passwords is in it.
// Each audit is timed from the call to its answer on an open vault (the one
// key derivation of open() is not counted), as a script calls it.
//
//   node bench/audit.mjs [runs]        (default 5 runs; medians)
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const runs = Number(process.argv[2] || 5);
const entryCount = 10_000;
const breachLines = 10_000_000;
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-audit-bench-'));
process.env.HOME = root;
process.env.XDG_DATA_HOME = path.join(root, 'data');
const require = createRequire(import.meta.url);
const bridgeVault = require('../lib/vault.js');
const { breachCounts } = require('../lib/audit/breach-file.js');

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const characters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!?*#%+=';
const text = (length) => Array.from({ length }, () => characters[crypto.randomInt(characters.length)]).join('');
const sha1 = (password) => crypto.createHash('sha1').update(password, 'utf8').digest('hex').toUpperCase();

// Lines in hash order: the i-th random line's first 12 hex digits grow with
// i, so the file comes out sorted without a sort; the wanted hashes are
// merged in at their places.
function writeBreachFile(file, wanted) {
  const out = fs.openSync(file, 'w');
  const stride = Math.floor(2 ** 48 / breachLines);
  const batch = 100_000;
  let next = 0;
  for (let start = 0; start < breachLines; start += batch) {
    const random = crypto.randomBytes(batch * 18);
    const lines = [];
    for (let i = 0; i < batch; i += 1) {
      const prefix = ((start + i) * stride + random.readUIntBE(i * 18, 6) % stride).toString(16).toUpperCase().padStart(12, '0');
      const hash = prefix + random.toString('hex', i * 18 + 4, i * 18 + 18).toUpperCase();
      while (next < wanted.length && wanted[next] < hash) lines.push(`${wanted[next++]}:7\r\n`);
      lines.push(`${hash}:${1 + (random[i * 18 + 6] % 200)}\r\n`);
    }
    fs.writeSync(out, lines.join(''));
  }
  while (next < wanted.length) fs.writeSync(out, `${wanted[next++]}:7\r\n`);
  fs.closeSync(out);
}

function timed(work) {
  return async () => {
    const times = [];
    let answer;
    for (let i = 0; i < runs; i += 1) {
      const start = process.hrtime.bigint();
      answer = await work();
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    return { ms: median(times), answer };
  };
}

try {
  const entries = Array.from({ length: entryCount }, (_, i) => ({
    name: `site ${i} ${text(10)}`, username: text(10 + (i % 31)), password: text(10 + (i % 31)), notes: text(100) }));
  const vault = await bridgeVault.create('/audited', 'correct horse battery staple');
  await vault.addMany(entries);
  const breached = entries.filter((_, i) => i % 100 === 0).map(({ password }) => sha1(password)).sort();
  const file = path.join(root, 'pwned-passwords.txt');
  const written = process.hrtime.bigint();
  writeBreachFile(file, breached);
  const writeMs = Number(process.hrtime.bigint() - written) / 1e6;

  const without = await timed(() => vault.audit())();
  const withBreaches = await timed(() => vault.audit({ breachFile: file }))();
  if (withBreaches.answer.breached.length !== breached.length) throw new Error('the breach check missed a password');
  const hashes = entries.map(({ password }) => sha1(password)).sort();
  const searchOnly = await timed(async () => breachCounts(file, hashes))();

  console.log(`Audit of ${entryCount.toLocaleString('en-US')} entries (${without.answer.distinctPasswords} distinct ` +
    `passwords), medians of ${runs} runs, on ${os.availableParallelism()} processors:`);
  console.log('| Audit | Time | Target |');
  console.log('|---|---|---|');
  console.log(`| without the breach check | ${without.ms.toFixed(0)} ms | ≤ 2000 ms |`);
  console.log(`| with a breach file of ${breachLines.toLocaleString('en-US')} lines (${(fs.statSync(file).size / 1e6).toFixed(0)} MB) ` +
    `| ${withBreaches.ms.toFixed(0)} ms | ≤ 5000 ms |`);
  console.log(`| the ${entryCount.toLocaleString('en-US')} binary searches alone, on one thread | ${searchOnly.ms.toFixed(0)} ms | |`);
  console.log(`\n(The breach file took ${(writeMs / 1000).toFixed(1)} s to write.)`);
  vault.lock();
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
