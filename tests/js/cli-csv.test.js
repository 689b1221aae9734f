'use strict';
// import-csv on hand-made exports of each password manager and browser: every
// username, password and note arrives intact, urls, one-time codes, folders
// and custom fields become the entry's own, other columns custom fields; the
// report says what happened to each row; export-csv then import-csv gives
// the same entries.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { device, ok, json, asDevice, vaultModulePath } = require('./cli-support');

const fixture = (file) => path.join(__dirname, 'fixtures', 'csv', file);

// An entry as show --json --show-password gives it; `fields` name → value
// (shown ones), `hiddenFields` likewise; otp as the secret its URI holds.
function entry(username, password, notes, { urls = [], otp = '', tags = [], fields = {}, hiddenFields = {} } = {}) {
  const custom = (object, hidden) => Object.entries(object).sort(([a], [b]) => (a < b ? -1 : 1))
    .map(([name, value]) => ({ name, value, hidden }));
  return { username, password, notes, urls, otp, tags, fields: [...custom(fields, false), ...custom(hiddenFields, true)] };
}

const secretOf = (otp) => (otp ? new URL(otp).searchParams.get('secret') : '');
const keePassTimes = { Icon: '0', 'Last Modified': '2024-05-01T10:00:00Z', Created: '2023-01-01T09:00:00Z' };

// file → the layout told, the entries it gives by name, and the rows refused.
const managerExports = [
  ['bitwarden.csv', 'Bitwarden', {
    Mastodon: entry('alice@example.com', 'pa"ss,word', 'two lines,\nwith "quotes" and a comma', {
      urls: ['https://mastodon.example/login'], otp: 'JBSWY3DPEHPK3PXP', tags: ['Social'],
      fields: { favorite: '1', type: 'login', recovery: '1234', reprompt: '0' } }),
    'Bücher ✓': entry('ålice', 'пароль-日本', '', { urls: ['https://bücher.example/'],
      fields: { type: 'login', reprompt: '0' } }),
    'Safe combination': entry('', '', 'left 12, right 40', { fields: { type: 'note', reprompt: '0' } }),
    'Mastodon (2)': entry('bob', 'other-pw', 'second account', { urls: ['https://mastodon.example/login'],
      tags: ['Social'], fields: { favorite: '0', type: 'login', reprompt: '0' } }),
  }, []],
  ['keepassxc.csv', 'KeePassXC', {
    'Work mail': entry('al@work.example', 'w0rk,"mail"', 'line one\r\nline two', {
      urls: ['https://mail.work.example'], tags: ['Root/Mail'], fields: keePassTimes }),
    'nameless.example': entry('nameless', 'pw-nameless', '', {
      urls: ['https://nameless.example/path'], tags: ['Root'], fields: keePassTimes }),
    'Bank ✓': entry('ålice', '€uro-1', 'PIN in the safe', { urls: ['https://bank.example'],
      otp: 'GEZDGNBVGY3TQOJQ', tags: ['Root/Bank'], fields: keePassTimes }),
  }, [3]],
  ['chrome.csv', 'Chrome or Edge', {
    'example.com': entry('al', 'p,w 1', 'from the "old" phone\nsecond line', { urls: ['https://example.com/login'] }),
    'example.com (2)': entry('bo', 'pw2', '', { urls: ['https://example.com/login'] }),
    'shop.example.org': entry('carol', 'pw3', '', { urls: ['https://shop.example.org/'] }),
    'naïve.example': entry('dé', 'mötley', 'ünïcode', { urls: ['https://naïve.example/'] }),
  }, []],
  ['firefox.csv', 'Firefox', {
    'accounts.example.net': entry('fox', 'f0x,pw', '', { urls: ['https://accounts.example.net'], fields: {
      formActionOrigin: 'https://accounts.example.net', guid: '{1b1c1d}', timeCreated: '1690000000000',
      timeLastUsed: '1690000000000', timePasswordChanged: '1690000000000' } }),
  }, []],
  // A code secret that is none (one base32 character, no whole byte) is kept, hidden, under its column's name.
  ['safari.csv', 'Safari', {
    'Apple site (me)': entry('me@icloud.example', 's,a"f', 'a note', { urls: ['https://apple.example/'],
      hiddenFields: { OTPAuth: 'otpauth://totp/x?secret=Y' } }),
  }, []],
  ['1password.csv', '1Password', {
    'Git host': entry('octo', 'one,pass', 'tokens\nare elsewhere', { urls: ['https://git.example'],
      otp: 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ', tags: ['work', 'dev'], fields: { Favorite: 'true', Archived: 'false' } }),
  }, []],
  ['lastpass.csv', 'LastPass', {
    'Last site': entry('lp-user', 'l,p', 'extra notes\ntwo', { urls: ['https://last.example'],
      otp: 'JBSWY3DPEHPK3PXP', tags: ['Shopping'], fields: { fav: '0' } }),
    'Secure note': entry('', '', 'NoteType:Server', { urls: ['http://sn'], fields: { fav: '0' } }),
  }, []],
];

// Every entry of a database, by name, read as another client of the vault would.
function entriesOf(dev) {
  return JSON.parse(dev.script(`require(${JSON.stringify(vaultModulePath)}).open('/personal', 'pass').then(async (v) => {
    const entries = await v.getMany(await v.list()); v.lock(); process.stdout.write(JSON.stringify(entries)); })`));
}

for (const [file, layout, expected, refusedLines] of managerExports) {
  test(`import-csv of a ${layout} export maps every column to the entry's fields; export-csv gives them back`, asDevice, () => {
    const dev = device();
    ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
    const result = dev.run(['--json', 'import-csv', 'personal', fixture(file)], { lines: ['pass'] });
    const report = JSON.parse(ok(result));
    assert.equal(report.layout, layout);
    assert.match(result.stderr, new RegExp(`Read the file as an? ${layout} export: name from|Read the file as a ${layout} export: username`));
    assert.deepEqual(report.added.slice().sort(), Object.keys(expected).sort());
    assert.deepEqual(report.refused.map(({ row }) => row), refusedLines);
    const imported = entriesOf(dev);
    for (const [name, fields] of Object.entries(expected)) {
      const { name: shownName, otp, ...rest } = imported.find((held) => held.name === name);
      assert.deepEqual({ ...rest, otp: secretOf(otp) }, { ...fields, otp: fields.otp }, `${file}: ${shownName}`);
    }

    ok(dev.run(['export-csv', 'personal', 'out.csv'], { lines: ['pass'] }));
    const other = device();
    ok(other.run(['init', 'personal'], { lines: ['pass'] }));
    const again = json(other.run(['--json', 'import-csv', 'personal', dev.path('out.csv')], { lines: ['pass'] }));
    assert.deepEqual([again.layout, again.kept_as_fields, again.refused], ['vault', [], []]);
    assert.deepEqual(entriesOf(other), imported);
  });
}

test('the report counts rows added, skipped as already present and refused, and says why', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const first = dev.run(['import-csv', 'personal', fixture('chrome.csv')], { lines: ['pass'] });
  assert.match(ok(first), /^Imported into "personal": 4 of 5 rows added, 1 skipped as already present, 0 refused\.$/m);
  assert.match(first.stdout, /row 2: added as "example.com \(2\)", as "example.com" holds a different entry/);
  const again = dev.run(['import-csv', 'personal', fixture('chrome.csv')], { lines: ['pass'] });
  assert.match(ok(again), /0 of 5 rows added, 5 skipped as already present, 0 refused\./);
  const refused = dev.run(['import-csv', 'personal', fixture('keepassxc.csv')], { lines: ['pass'] });
  assert.match(ok(refused), /3 of 4 rows added, 0 skipped as already present, 1 refused\.\n {2}row 3 refused: it has neither a name nor a url/);
});

test('a file without a password column is refused unless --allow-empty-passwords; nothing is half imported', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const refused = dev.run(['import-csv', 'personal', fixture('no-passwords.csv')], { lines: ['pass'] });
  assert.equal(refused.status, 5);
  assert.match(refused.stderr, /no password column \(its columns: name, url, username\)\. Nothing was imported; --allow-empty-passwords/);
  assert.equal(dev.run(['list', 'personal'], { lines: ['pass'] }).stdout, '');
  const allowed = dev.run(['--json', 'import-csv', 'personal', fixture('no-passwords.csv'), '--allow-empty-passwords'],
    { lines: ['pass'] });
  assert.deepEqual(JSON.parse(ok(allowed)).added, ['site']);
});

test('an import interrupted at any moment leaves the database with all of the rows or none', asDevice, async () => {
  const { spawn } = require('node:child_process');
  const fs = require('node:fs');
  const { vaultScript, json } = require('./cli-support');
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const rows = Array.from({ length: 2000 }, (_, i) => `site ${i},https://s${i}.example,user${i},pw${i},note ${i}`);
  fs.writeFileSync(dev.path('big.csv'), `name,url,username,password,note\n${rows.join('\n')}\n`);
  for (const delay of [100, 200, 300, 400, 600, 900]) {
    const child = spawn(process.execPath, [vaultScript, 'import-csv', 'personal', 'big.csv'], { env: dev.env, cwd: dev.home });
    child.stdin.end('pass\n');
    setTimeout(() => child.kill('SIGINT'), delay);
    await new Promise((resolve) => { child.on('close', resolve); });
    const names = json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] }));
    assert.ok(names.length === 0 || names.length === 2000, `${names.length} rows after an interrupt at ${delay} ms`);
    if (names.length) break;
  }
});

test('a row that does not fit its header row is refused with its row and line, never cut or padded', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const fs = require('node:fs');
  fs.writeFileSync(dev.path('misfit.csv'), 'name,username,password\n' +
    'fits,al,pw\n' +
    'more,al,pa,ss,word\n' +
    '\n' +
    'two,"bo\nb",pw2\n' +
    'fewer,al\n');
  const result = dev.run(['--json', 'import-csv', 'personal', 'misfit.csv'], { lines: ['pass'] });
  const report = JSON.parse(ok(result));
  assert.deepEqual(report.added, ['fits', 'two']);
  assert.deepEqual(report.refused, [
    { row: 2, line: 3, reason: 'it has 5 cells where the header row has 3' },
    { row: 4, line: 7, reason: 'it has 2 cells where the header row has 3, none for the password' },
  ]);
  const words = ok(dev.run(['import-csv', 'personal', 'misfit.csv'], { lines: ['pass'] }));
  assert.match(words, /0 of 4 rows added, 2 skipped as already present, 2 refused\.\n {2}row 2 refused: it has 5 cells where the header row has 3 \(line 3\)\n {2}row 4 refused: .*none for the password \(line 7\)/);
  assert.deepEqual(JSON.parse(ok(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] }))), ['fits', 'two']);
});
