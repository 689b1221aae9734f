'use strict';
// The audit of a vault's passwords, from every entry's password and the time
// it was set (one native call): weak ones (zxcvbn's score below minScore),
// ones that several entries share, ones set longer ago than maxAgeDays, and,
// with a Pwned Passwords file, breached ones. Each distinct password is
// scored, hashed and looked up once. The report names entries, never a
// password; the passwords live in this call's own arrays only.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { scores } = require('./scores');
const { breachHash } = require('./breach-file');

const day = 24 * 60 * 60 * 1000;

// The counts of hashes in the file at breachFile, searched on a worker thread.
function breachCountsBeside(breachFile, hashes) {
  return new Promise((resolve, reject) => {
    const thread = new Worker(path.join(__dirname, 'breach-worker.js'), { workerData: { path: breachFile, hashes } });
    thread.once('message', ({ counts, failure }) => {
      if (failure) reject(Object.assign(new Error(failure.message), { code: failure.code }));
      else resolve(counts);
    });
    thread.once('error', reject);
    thread.once('exit', (code) => reject(new Error(`the breach search stopped (exit code ${code})`)));
  });
}

const byText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
const byName = (a, b) => byText(a.name, b.name);

// ages: the packed answer's texts, three per entry (name, password, ISO time set), in name order.
async function auditOf(ages, { minScore, maxAgeDays, breachFile }, now = Date.now()) {
  // Distinct passwords, each with the names of the entries that hold it.
  const holders = new Map();
  const withoutPassword = [];
  const old = [];
  let audited = 0;
  for (let i = 0; i < ages.length; i += 3) {
    const [name, password, set] = [ages[i], ages[i + 1], ages[i + 2]];
    if (password === '') {
      withoutPassword.push(name);
      continue;
    }
    audited += 1;
    const names = holders.get(password);
    if (names) names.push(name);
    else holders.set(password, [name]);
    const age = now - Date.parse(set);
    if (age > maxAgeDays * day) old.push({ name, passwordChanged: set, days: Math.floor(age / day) });
  }
  const passwords = [...holders.keys()];
  const groups = [...holders.values()];
  holders.clear();

  let breachSearch = null;
  if (breachFile !== undefined) {
    // Sorted, the searches walk the file in one direction and share their first steps.
    const hashed = passwords.map((password, index) => ({ hash: breachHash(password), index }));
    hashed.sort((a, b) => byText(a.hash, b.hash));
    breachSearch = breachCountsBeside(breachFile, hashed.map(({ hash }) => hash))
      .then((counts) => {
        const byPassword = new Array(passwords.length);
        hashed.forEach(({ index }, at) => { byPassword[index] = counts[at]; });
        return byPassword;
      });
  }
  const [scored, counts] = await Promise.all([scores(passwords), breachSearch]);
  passwords.fill('');

  const weak = [];
  const breached = [];
  groups.forEach((names, index) => {
    for (const name of names) {
      if (scored[index] < minScore) weak.push({ name, score: scored[index] });
      if (counts && counts[index] > 0) breached.push({ name, count: counts[index] });
    }
  });
  const reused = groups.filter((names) => names.length > 1).map((names) => names.sort(byText))
    .sort((a, b) => byText(a[0], b[0]));
  return {
    entries: audited,
    distinctPasswords: groups.length,
    weak: weak.sort(byName),
    reused,
    old,
    breached: counts ? breached.sort(byName) : null,
    withoutPassword,
  };
}

module.exports = { auditOf };
