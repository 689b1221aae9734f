'use strict';
// Which rows of an import become entries, and under which names. A row whose
// username, password and notes equal those of the entry under its name (or
// under "name (2)", "name (3)", ...) is already there and is skipped;
// otherwise it takes the first of those names that is free, in the database
// and among the rows before it. The urls, one-time code, tags and custom
// fields count too.
const { sameSecret } = require('./otp-secret');

const sameList = (a, b) => a.length === b.length && a.every((item, i) => item === b[i]);
// Custom fields in any order: the vault answers them sorted, shown ones first.
const fieldTexts = (fields) => fields.map(({ name, value, hidden }) => JSON.stringify([hidden, name, value])).sort();
const sameCustom = (a, b) => sameList(fieldTexts(a), fieldTexts(b));
const sameFields = (a, b) => a.username === b.username && a.password === b.password && a.notes === b.notes
  && sameList(a.urls, b.urls) && sameList(a.tags, b.tags) && sameSecret(a.otp, b.otp) && sameCustom(a.fields, b.fields);

function* candidateNames(wanted) {
  yield wanted;
  for (let n = 2; ; n += 1) yield `${wanted} (${n})`;
}

// The names whose whole entry planImport may compare with a row: each held
// name a row may take (its own, then "name (2)", ... up to the first free
// one) whose username is the row's. A few more than the plan asks for, so
// that one call can read them all beforehand.
function namesToCompare(rows, existing) {
  const usernames = new Map(existing.map((summary) => [summary.name, summary.username]));
  const names = new Set();
  for (const row of rows) {
    for (const candidate of candidateNames(row.entry.name)) {
      if (!usernames.has(candidate)) break;
      if (usernames.get(candidate) === row.entry.username) names.add(candidate);
    }
  }
  return [...names];
}

// rows: [{ entry }]; existing: the database's summaries [{ name, username }];
// entryOf(name): its entry, asked only of a name whose username is the row's.
// Resolves to { toAdd: [entry], skipped: [{ row, name }], renamed: [{ row, name }] }.
async function planImport(rows, existing, entryOf) {
  const taken = new Map(existing.map((summary) => [summary.name, { known: summary, whole: false }]));
  const plan = { toAdd: [], skipped: [], renamed: [] };
  for (const row of rows) {
    for (const candidate of candidateNames(row.entry.name)) {
      const held = taken.get(candidate);
      if (!held) {
        const entry = { ...row.entry, name: candidate };
        taken.set(candidate, { known: entry, whole: true });
        plan.toAdd.push(entry);
        if (candidate !== row.entry.name) plan.renamed.push({ row, name: candidate });
        break;
      }
      if (held.known.username !== row.entry.username) continue;
      if (!held.whole) Object.assign(held, { known: await entryOf(candidate), whole: true });
      if (sameFields(held.known, row.entry)) {
        plan.skipped.push({ row, name: candidate });
        break;
      }
    }
  }
  return plan;
}

module.exports = { planImport, namesToCompare };
