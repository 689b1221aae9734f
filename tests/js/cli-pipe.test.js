'use strict';
// The client as a script uses it: answers on standard input, words or JSON
// on standard output, and an exit code for each kind of failure.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { device } = require('./cli-support');
const { skipOnWindows } = require('./support');

// Each device is a storage root of its own: on Windows the root is the logon user's.
const ownRoots = skipOnWindows('each device needs a storage root of its own');

const escape = /\x1b/;

function ok(result) {
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

const json = (result) => JSON.parse(ok(result));

test('entries: add generates a password of the asked shape, edit keeps what it is not told to change', ownRoots, () => {
  const dev = device();
  const p = ['pass'];
  ok(dev.run(['init', 'personal'], { lines: p }));
  ok(dev.run(['add', 'personal', 'mail', '--username', 'me', '--notes', 'line one', '--length', '31', '--chars', 'xyz'],
    { lines: p }));
  ok(dev.run(['add', 'personal', 'bank', '--password-prompt'], { lines: ['pass', 'typed'] }));
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: p })), ['bank', 'mail']);

  const mail = json(dev.run(['show', 'personal', 'mail', '--json'], { lines: p }));
  assert.equal(mail.name, 'mail');
  assert.equal(mail.username, 'me');
  assert.equal(mail.notes, 'line one');
  assert.match(mail.password, /^[xyz]{31}$/);

  ok(dev.run(['edit', 'personal', 'mail', '--notes', 'line two'], { lines: p }));
  const regenerated = json(dev.run(['show', 'personal', 'mail', '--json'], { lines: p }));
  assert.equal(regenerated.username, 'me');
  assert.equal(regenerated.notes, 'line two');
  assert.match(regenerated.password, /^.{20}$/);
  assert.notEqual(regenerated.password, mail.password);

  ok(dev.run(['edit', 'personal', 'mail', '--username', 'you', '--keep-password'], { lines: p }));
  const kept = json(dev.run(['show', 'personal', 'mail', '--json'], { lines: p }));
  assert.deepEqual([kept.username, kept.password], ['you', regenerated.password]);

  const shown = ok(dev.run(['show', 'personal', 'bank'], { lines: p }));
  assert.match(shown, /^bank\n {2}username {2}\n {2}password {2}typed\n {2}notes {5}\n$/);
  assert.match(json(dev.run(['generate', '--json', '--length', '8', '--chars', 'ab'])).password, /^[ab]{8}$/);
});

test('each kind of failure has its exit code and a message in words; --json adds it on standard output', ownRoots, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'mail'], { lines: ['pass'] }));
  const cases = [
    [['list', 'personal'], ['wrong'], 3, /passphrase does not open the database "personal"/],
    [['list', 'absent'], [], 4, /There is no database "absent"\. Create one with: vault init absent/],
    [['show', 'personal', 'absent'], ['pass'], 7, /There is no entry "absent"\./],
    [['edit', 'personal', 'absent'], ['pass'], 7, /There is no entry "absent"\./],
    [['add', 'personal', 'mail'], ['pass'], 8, /An entry "mail" already exists\./],
    [['init', 'personal'], ['pass'], 8, /A database "personal" already exists/],
    [['init', 'other'], [''], 5, /must not be empty/],
    [['list', 'personal'], [], 5, /Standard input ended before the answer/],
    [['list', 'bad/../../name'], [], 5, /name is not allowed/],
    [['import', 'copy'], ['nothing of the kind'], 5, /does not hold the sync texts/],
    [['import', 'copy'], ['salt: QQ', 'content: QQ'], 5, /not valid base64: Incorrect padding/],
    [['import', 'copy', 'no-such-file'], [], 5, /Cannot read no-such-file/],
    [['frobnicate'], [], 2, /unknown command 'frobnicate'/],
    [['list'], [], 2, /missing required argument 'db'/],
    [['generate', '--length', '0'], [], 2, /expected a whole number from 1 to 4096/],
    [['generate', '--chars', 'ä'], [], 2, /printable ASCII/],
  ];
  for (const [args, lines, status, message] of cases) {
    const result = dev.run(args, { lines });
    assert.equal(result.status, status, `${args.join(' ')}: ${result.stderr}`);
    assert.match(result.stderr, message, args.join(' '));
    assert.doesNotMatch(result.stderr + result.stdout, escape);
  }
  const failure = dev.run(['--json', 'list', 'personal'], { lines: ['wrong'] });
  assert.deepEqual(JSON.parse(failure.stdout).error,
    { code: 'wrong_passphrase', message: 'The passphrase does not open the database "personal".', exit_code: 3 });
  assert.equal(dev.run(['list', 'personal'], { lines: ['pass'] }).stdout, 'mail\n');
});

test('two devices: export and import carry a database; merges both ways end alike and say what is pending', ownRoots, () => {
  const laptop = device();
  const desktop = device();
  ok(laptop.run(['init', 'personal'], { lines: ['pass'] }));
  ok(laptop.run(['add', 'personal', 'mail'], { lines: ['pass'] }));
  const texts = json(laptop.run(['export', 'personal', '--json']));
  assert.deepEqual(Object.keys(texts), ['salt', 'content']);
  assert.equal(ok(laptop.run(['export', 'personal'])), `salt: ${texts.salt}\ncontent: ${texts.content}\n`);
  ok(desktop.run(['import', 'personal'], { input: JSON.stringify(texts) }));
  assert.equal(desktop.run(['import', 'personal'], { input: JSON.stringify(texts) }).status, 8);

  ok(laptop.run(['add', 'personal', 'wifi'], { lines: ['pass'] }));
  ok(desktop.run(['add', 'personal', 'shop'], { lines: ['pass'] }));
  fs.writeFileSync(laptop.path('texts'), ok(laptop.run(['export', 'personal'])));
  const conflict = desktop.run(['merge', 'personal', laptop.path('texts')], { lines: ['pass', 'not the one'] });
  assert.equal(conflict.status, 6);
  assert.match(conflict.stderr, /Passphrase conflict: .* Nothing was merged or written\./);

  const pending = desktop.run(['merge', 'personal', laptop.path('texts')], { lines: ['pass', ''] });
  assert.match(ok(pending), /Push pending: this device has changes the remote copy lacks\./);
  fs.writeFileSync(desktop.path('texts'), ok(desktop.run(['export', 'personal'])));
  const settled = json(laptop.run(['--json', 'merge', 'personal', desktop.path('texts')], { lines: ['pass', ''] }));
  assert.deepEqual(settled, { database: 'personal', merged: true, push_pending: false });
  for (const dev of [laptop, desktop]) {
    assert.deepEqual(json(dev.run(['list', 'personal', '--json'], { lines: ['pass'] })), ['mail', 'shop', 'wifi']);
  }
});

test('CSV: the url goes into the notes and back, duplicates get numbers, the export is 0600 and warned about', ownRoots, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  fs.writeFileSync(dev.path('in.csv'), '\ufeffName,URL,Username,Password,Note,extra\n' +
    'Example,https://example.com/login,al,"p,w","first\nsecond",x\n' +
    ',https://shop.example.org/,bo,pp,,\n' +
    'Example,https://example.com/other,al2,pw2,,\n');
  const imported = json(dev.run(['--json', 'import-csv', 'personal', 'in.csv'], { lines: ['pass'] }));
  assert.deepEqual(imported, { database: 'personal', rows: 3, added: 3, renamed: 1, unchanged: 0 });
  const again = json(dev.run(['--json', 'import-csv', 'personal', 'in.csv'], { lines: ['pass'] }));
  assert.deepEqual([again.added, again.unchanged], [0, 3]);
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] })),
    ['Example', 'Example (2)', 'shop.example.org']);
  const example = json(dev.run(['--json', 'show', 'personal', 'Example'], { lines: ['pass'] }));
  assert.deepEqual([example.username, example.password, example.notes],
    ['al', 'p,w', 'https://example.com/login\nfirst\nsecond']);

  const exported = dev.run(['export-csv', 'personal', 'out.csv'], { lines: ['pass'] });
  ok(exported);
  assert.match(exported.stderr, /out\.csv holds 3 passwords in the clear/);
  assert.equal(fs.statSync(dev.path('out.csv')).mode & 0o777, 0o600);
  assert.equal(fs.readFileSync(dev.path('out.csv'), 'utf8'), 'name,url,username,password,note\n' +
    'Example,https://example.com/login,al,"p,w","first\nsecond"\n' +
    'Example (2),https://example.com/other,al2,pw2,\n' +
    'shop.example.org,https://shop.example.org/,bo,pp,\n');
  assert.equal(dev.run(['export-csv', 'personal', 'out.csv'], { lines: ['pass'] }).status, 8);

  fs.writeFileSync(dev.path('bad.csv'), 'name,password\n"unclosed,x\n');
  fs.writeFileSync(dev.path('headless.csv'), 'username,password\nal,pw\n');
  for (const file of ['bad.csv', 'headless.csv']) {
    assert.equal(dev.run(['import-csv', 'personal', file], { lines: ['pass'] }).status, 5, file);
  }
});
