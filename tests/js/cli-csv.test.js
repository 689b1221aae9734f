'use strict';
// import-csv on hand-made exports of each password manager and browser: every
// username, password and note arrives intact, columns that are no field of an
// entry are kept in its notes, and the report says what happened to each row.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { device, ok, asDevice } = require('./cli-support');

const fixture = (file) => path.join(__dirname, 'fixtures', 'csv', file);

// file → the layout told, the entries it gives (name → username, password, notes), and the rows refused.
const managerExports = [
  ['bitwarden.csv', 'Bitwarden', {
    Mastodon: ['alice@example.com', 'pa"ss,word',
      'https://mastodon.example/login\ntwo lines,\nwith "quotes" and a comma\n' +
      'folder: Social\nfavorite: 1\ntype: login\nfields: recovery: 1234\nreprompt: 0\nlogin_totp: JBSWY3DPEHPK3PXP'],
    'Bücher ✓': ['ålice', 'пароль-日本', 'https://bücher.example/\ntype: login\nreprompt: 0'],
    'Safe combination': ['', '', 'left 12, right 40\ntype: note\nreprompt: 0'],
    'Mastodon (2)': ['bob', 'other-pw',
      'https://mastodon.example/login\nsecond account\nfolder: Social\nfavorite: 0\ntype: login\nreprompt: 0'],
  }, []],
  ['keepassxc.csv', 'KeePassXC', {
    'Work mail': ['al@work.example', 'w0rk,"mail"', 'https://mail.work.example\nline one\r\nline two\n' +
      'Group: Root/Mail\nIcon: 0\nLast Modified: 2024-05-01T10:00:00Z\nCreated: 2023-01-01T09:00:00Z'],
    'nameless.example': ['nameless', 'pw-nameless', 'https://nameless.example/path\n' +
      'Group: Root\nIcon: 0\nLast Modified: 2024-05-01T10:00:00Z\nCreated: 2023-01-01T09:00:00Z'],
    'Bank ✓': ['ålice', '€uro-1', 'https://bank.example\nPIN in the safe\nGroup: Root/Bank\n' +
      'TOTP: otpauth://totp/bank?secret=ABC\nIcon: 0\nLast Modified: 2024-05-01T10:00:00Z\nCreated: 2023-01-01T09:00:00Z'],
  }, [3]],
  ['chrome.csv', 'Chrome or Edge', {
    'example.com': ['al', 'p,w 1', 'https://example.com/login\nfrom the "old" phone\nsecond line'],
    'example.com (2)': ['bo', 'pw2', 'https://example.com/login'],
    'shop.example.org': ['carol', 'pw3', 'https://shop.example.org/'],
    'naïve.example': ['dé', 'mötley', 'https://naïve.example/\nünïcode'],
  }, []],
  ['firefox.csv', 'Firefox', {
    'accounts.example.net': ['fox', 'f0x,pw', 'https://accounts.example.net\n' +
      'formActionOrigin: https://accounts.example.net\nguid: {1b1c1d}\ntimeCreated: 1690000000000\n' +
      'timeLastUsed: 1690000000000\ntimePasswordChanged: 1690000000000'],
  }, []],
  ['safari.csv', 'Safari', {
    'Apple site (me)': ['me@icloud.example', 's,a"f', 'https://apple.example/\na note\nOTPAuth: otpauth://totp/x?secret=Y'],
  }, []],
  ['1password.csv', '1Password', {
    'Git host': ['octo', 'one,pass', 'https://git.example\ntokens\nare elsewhere\nFavorite: true\nArchived: false\nTags: work'],
  }, []],
  ['lastpass.csv', 'LastPass', {
    'Last site': ['lp-user', 'l,p', 'https://last.example\nextra notes\ntwo\ngrouping: Shopping\nfav: 0'],
    'Secure note': ['', '', 'http://sn\nNoteType:Server\nfav: 0'],
  }, []],
];

for (const [file, layout, expected, refusedLines] of managerExports) {
  test(`import-csv of a ${layout} export keeps every username, password and note`, asDevice, () => {
    const dev = device();
    ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
    const result = dev.run(['--json', 'import-csv', 'personal', fixture(file)], { lines: ['pass'] });
    const report = JSON.parse(ok(result));
    assert.equal(report.layout, layout);
    assert.match(result.stderr, new RegExp(`Read the file as an? ${layout} export: name from|Read the file as a ${layout} export: username`));
    assert.deepEqual(report.added.slice().sort(), Object.keys(expected).sort());
    assert.deepEqual(report.refused.map(({ row }) => row), refusedLines);
    for (const [name, [username, password, notes]] of Object.entries(expected)) {
      const entry = JSON.parse(ok(dev.run(['--json', 'show', 'personal', name, '--show-password'], { lines: ['pass'] })));
      assert.deepEqual(entry, { name, username, password, notes, urls: [], otp: '', tags: [], fields: [] },
        `${file}: ${name}`);
    }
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
