'use strict';
// The commands that read every entry, on a database of thousands: each asks
// its open vault once for the whole list (or once for the merge) and reads the
// file once. A preload counts the bridge/vault calls of each run and the
// bytes the process read; a command that read the file per entry would read
// it thousands of times.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { device, ok, json, asDevice, countingVault, vaultModulePath } = require('./cli-support');

const count = 3000;
const pass = ['pass'];
const rowOf = (i) => ({ name: `site ${i}`, username: `person-${i}@example.org`, password: `secret-${i},"x"`, notes: `kept in drawer ${i}\nsecond line` });
const cell = (text) => `"${text.replace(/"/g, '""')}"`;
const csvOf = (rows) => `name,username,password,note\n${rows.map((row) =>
  [row.name, row.username, row.password, row.notes].map(cell).join(',')).join('\n')}\n`;
const rows = Array.from({ length: count }, (_, i) => rowOf(i));

// A device whose database "big" holds the rows, with a counting preload.
function deviceWithRows() {
  const made = device();
  ok(made.run(['init', 'big'], { lines: pass }));
  fs.writeFileSync(made.path('rows.csv'), csvOf(rows));
  assert.equal(json(made.run(['--json', 'import-csv', 'big', 'rows.csv'], { lines: pass })).added.length, count);
  const counting = countingVault(made);
  // A run with the counting preload: its JSON, the calls it made, the bytes it read.
  made.counted = (args, lines = pass) => {
    const value = json(made.run(['--json', ...args], { lines, extraEnv: counting.extraEnv }));
    return { value, ...counting.counts() };
  };
  return made;
}

// Unchanged by the tests below, which change copies of their own.
const dev = deviceWithRows();

// The native modules, each of which the loader reads whole to check it.
const modules = path.join(__dirname, '..', '..', 'build', 'Release');
const moduleBytes = fs.readdirSync(modules).filter((name) => name.endsWith('.node'))
  .reduce((sum, name) => sum + fs.statSync(path.join(modules, name)).size, 0);

// Read once: the file, plus the modules checked and everything node and the
// client load (well under 64 MB).
function assertReadOnce(on, readBytes, what) {
  if (readBytes === null) return;
  const fileBytes = fs.statSync(on.path('data/zuvuroridur/big')).size;
  assert.ok(readBytes < 3 * fileBytes + moduleBytes + 64 * 2 ** 20,
    `${what} read ${readBytes} bytes, the file being ${fileBytes}: it read the file more than once`);
}

test(`import-csv of ${count} rows already there: one list, then one getMany of the entries whose name and username match`, asDevice, () => {
  // Every tenth row has another password (added as "name (2)"), every seventh another username (no read needed).
  const changed = rows.map((row, i) => {
    if (i % 10 === 0) return { ...row, password: 'changed' };
    if (i % 7 === 0) return { ...row, username: 'someone else' };
    return row;
  });
  const here = deviceWithRows();
  fs.writeFileSync(here.path('again.csv'), csvOf(changed));
  const { value, calls, readBytes } = here.counted(['import-csv', 'big', 'again.csv']);
  const otherUser = changed.filter((row, i) => i % 10 !== 0 && i % 7 === 0);
  const otherPassword = changed.filter((row, i) => i % 10 === 0);
  assert.deepEqual(value.added.sort(), [...otherUser, ...otherPassword].map((row) => `${row.name} (2)`).sort());
  assert.equal(value.skipped.length, count - otherUser.length - otherPassword.length);
  assert.deepEqual(calls, { entries: 1, getMany: 1, addMany: 1 });
  assertReadOnce(here, readBytes, 'import-csv');

  // The same file once more: every row is there now, under its name or as "name (2)"; nothing is added.
  const again = here.counted(['import-csv', 'big', 'again.csv']);
  assert.deepEqual([again.value.added, again.value.skipped.length], [[], count]);
  assert.deepEqual(again.calls, { entries: 1, getMany: 1 });
  assertReadOnce(here, again.readBytes, 'a second import-csv');
});

test(`export-csv of ${count} entries writes every one from one list and one getMany, reading the file once`, asDevice, () => {
  const fresh = deviceWithRows();
  const { value, calls, readBytes } = fresh.counted(['export-csv', 'big', 'out.csv']);
  assert.equal(value.entries, count);
  assert.deepEqual(calls, { list: 1, getMany: 1 });
  assertReadOnce(fresh, readBytes, 'export-csv');
  const sorted = rows.slice().sort((a, b) => Buffer.compare(Buffer.from(a.name), Buffer.from(b.name)));
  assert.equal(fs.readFileSync(fresh.path('out.csv'), 'utf8'), `name,url,username,password,note,otp,tags,fields\n${sorted.map((row) =>
    [row.name, '', row.username, row.password, row.notes, '', '', ''].map((text) =>
      (/[",\n]/.test(text) ? cell(text) : text)).join(',')).join('\n')}\n`);
});

test(`list --long shows each of ${count} names with its username from one call`, asDevice, () => {
  const { value, calls } = dev.counted(['list', 'big', '--long']);
  assert.deepEqual(calls, { entries: 1 });
  const byName = new Map(value.map((summary) => [summary.name, summary]));
  for (const row of rows) assert.equal(byName.get(row.name).username, row.username);
  for (const summary of value) {
    assert.deepEqual(Object.keys(summary), ['name', 'username', 'changed', 'urls', 'tags']);
    assert.match(summary.changed, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$/);
  }
  const lines = ok(dev.run(['list', 'big', '--long'], { lines: pass })).trimEnd().split('\n');
  assert.equal(lines.length, value.length);
  const at = value.findIndex((summary) => summary.name === 'site 42');
  assert.match(lines[at], /^site 42 +person-42@example\.org +\d{4}-/);
  // The usernames start in one column, whatever the width of the names.
  assert.deepEqual(new Set(lines.map((line) => line.indexOf(' person-'))), new Set([lines[0].indexOf(' person-')]));
});

test('find searches names and usernames, notes only with --notes, passwords never', asDevice, () => {
  const names = (args) => dev.counted(['find', 'big', ...args]);
  const byUsername = names(['PERSON-12@']);
  assert.deepEqual([byUsername.value, byUsername.calls], [['site 12'], { find: 1 }]);
  const prefix = names(['person-29']).value;
  const wanted = [29, ...Array.from({ length: 10 }, (_, i) => 290 + i), ...Array.from({ length: 100 }, (_, i) => 2900 + i)];
  assert.deepEqual(prefix.sort(), wanted.map((i) => `site ${i}`).sort());
  assert.deepEqual(names(['drawer 2999']).value, []);
  assert.deepEqual(names(['DRAWER 2999', '--notes']).value, ['site 2999']);
  assert.deepEqual(names(['secret-7', '--notes']).value, []);
  const long = names(['person-1234@', '--long']).value;
  assert.deepEqual(long.map(({ name, username }) => [name, username]), [['site 1234', 'person-1234@example.org']]);
  const none = dev.run(['find', 'big', 'drawer 5'], { lines: pass });
  assert.match(none.stderr, /No entry of "big" has "drawer 5" in its name, username, urls or tags\./);
});

test(`merge of a copy changed in thousands of places reports from the merge alone`, asDevice, () => {
  const here = deviceWithRows();
  const other = device();
  fs.writeFileSync(other.path('texts'), ok(here.run(['export', 'big'])));
  ok(other.run(['import', 'big', 'texts'], { lines: pass }));
  // The other device adds 1,000 entries, edits 200 and removes 100; both sides edit "site 5".
  const vaultAt = `const vaults = require(${JSON.stringify(vaultModulePath)});`;
  other.script(`${vaultAt} (async () => {
    const v = await vaults.open('/big', 'pass');
    await v.addMany(Array.from({ length: 1000 }, (_, i) => ({ name: 'new ' + i, username: 'u', password: 'p', notes: '' })));
    for (let i = 0; i < 200; i += 1) await v.edit('site ' + (2000 + i), { username: 'moved' });
    for (let i = 0; i < 100; i += 1) await v.remove('site ' + (2500 + i));
    await v.edit('site 5', { notes: 'there' });
    v.lock(); })();`);
  here.script(`${vaultAt} (async () => {
    const v = await vaults.open('/big', 'pass'); await v.edit('site 5', { notes: 'here' }); v.lock(); })();`);
  fs.writeFileSync(here.path('remote'), ok(other.run(['export', 'big'])));
  const { value: merged, calls } = here.counted(['merge', 'big', 'remote'], ['pass', '']);
  assert.deepEqual(calls, { merge: 1 });
  const sorted = (names) => names.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  const range = (from, length, prefix) => Array.from({ length }, (_, i) => `${prefix}${from + i}`);
  assert.deepEqual(merged.added, sorted(range(0, 1000, 'new ')));
  assert.deepEqual(merged.removed, sorted(range(2500, 100, 'site ')));
  assert.ok(range(2000, 200, 'site ').every((name) => merged.changed.includes(name)));
  assert.deepEqual(merged.conflicts, ['site 5']);
  assert.equal(json(here.run(['--json', 'list', 'big'], { lines: pass })).length, count + 1000 - 100);
});

test(`${count} rows with urls, codes, folders and custom columns: import, export and import again give the same entries`, asDevice, () => {
  const lastPass = (i) => [`https://s${i}.example/login`, `user${i}`, `pw,${i}`, i % 3 ? '' : 'JBSWY3DPEHPK3PXP',
    `note ${i}`, `site ${i}`, `folder ${i % 10}`, String(i % 2)].map(cell).join(',');
  const made = device();
  ok(made.run(['init', 'big'], { lines: pass }));
  fs.writeFileSync(made.path('lastpass.csv'),
    `url,username,password,totp,extra,name,grouping,fav\n${Array.from({ length: count }, (_, i) => lastPass(i)).join('\n')}\n`);
  const counting = countingVault(made);
  const counted = (on, args) => ({ value: json(on.run(['--json', ...args], { lines: pass, extraEnv: counting.extraEnv })),
    ...counting.counts() });
  const imported = counted(made, ['import-csv', 'big', 'lastpass.csv']);
  assert.deepEqual([imported.value.added.length, imported.calls], [count, { entries: 1, addMany: 1 }]);
  // A search by url or tag is one entries() call, whatever the count.
  const byUrl = counted(made, ['find', 'big', 'url:S42.example']);
  assert.deepEqual([byUrl.value, byUrl.calls], [['site 42'], { entries: 1 }]);
  const byTag = counted(made, ['list', 'big', '--tag', 'FOLDER 3']);
  assert.deepEqual([byTag.value.length, byTag.calls], [count / 10, { entries: 1 }]);
  assert.ok(byTag.value.every((name) => Number(name.slice(5)) % 10 === 3));
  const exported = counted(made, ['export-csv', 'big', 'out.csv']);
  assert.deepEqual(exported.calls, { list: 1, getMany: 1 });
  assertReadOnce(made, exported.readBytes, 'export-csv');
  // The export read back into the same database: every row is there already.
  const again = counted(made, ['import-csv', 'big', 'out.csv']);
  assert.deepEqual([again.value.added, again.value.skipped.length, again.calls], [[], count, { entries: 1, getMany: 1 }]);

  const other = device();
  ok(other.run(['init', 'big'], { lines: pass }));
  fs.copyFileSync(made.path('out.csv'), other.path('in.csv'));
  assert.equal(json(other.run(['--json', 'import-csv', 'big', 'in.csv'], { lines: pass })).added.length, count);
  // Every entry, as another client of the vault reads it (a file: more than a pipe's buffer).
  const entriesOf = (on) => {
    on.script(`require(${JSON.stringify(vaultModulePath)}).open('/big', 'pass').then(async (v) => {
      const entries = await v.getMany(await v.list()); v.lock();
      require('node:fs').writeFileSync(${JSON.stringify(on.path('entries.json'))}, JSON.stringify(entries)); })`);
    return JSON.parse(fs.readFileSync(on.path('entries.json'), 'utf8'));
  };
  const entries = entriesOf(made);
  assert.deepEqual(entriesOf(other), entries);
  const site3 = entries.find(({ name }) => name === 'site 3');
  assert.deepEqual([site3.urls, site3.tags, site3.fields, site3.notes],
    [['https://s3.example/login'], ['folder 3'], [{ name: 'fav', value: '1', hidden: false }], 'note 3']);
  assert.match(site3.otp, /^otpauth:\/\/totp\/.*secret=JBSWY3DPEHPK3PXP/);
});
