'use strict';
// The client as a script uses it: answers on standard input, words or JSON
// on standard output, and an exit code for each kind of failure.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { device, bridgePath, ok, json, asDevice } = require('./cli-support');
const { skipOnWindows } = require('./support');

const escape = /\x1b/;

test('entries: add generates a password of the asked shape; edit changes only what it is given', asDevice, () => {
  const dev = device();
  const p = ['pass'];
  ok(dev.run(['init', 'personal'], { lines: p }));
  const added = dev.run(['add', 'personal', 'mail', '--username', 'me', '--notes', 'line one', '--length', '31',
    '--chars', 'xyz'], { lines: p });
  assert.match(ok(added), /Strength: \S.* \([0-4] of 4; about .* to guess offline\)/);
  ok(dev.run(['add', 'personal', 'bank', '--password-prompt'], { lines: ['pass', 'typed'] }));
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: p })), ['bank', 'mail']);
  const show = () => json(dev.run(['show', 'personal', 'mail', '--json', '--show-password'], { lines: p }));

  const mail = show();
  assert.deepEqual([mail.name, mail.username, mail.notes], ['mail', 'me', 'line one']);
  assert.match(mail.password, /^[xyz]{31}$/);

  // Only what is given changes: notes keep the password, --generate changes only it.
  const notesOnly = dev.run(['edit', 'personal', 'mail', '--notes', 'x'], { lines: p });
  assert.match(ok(notesOnly), /changed its notes\.$/m);
  assert.deepEqual(show(), { ...mail, notes: 'x' });
  ok(dev.run(['edit', 'personal', 'mail', '--username', 'you', '--keep-password'], { lines: p }));
  assert.deepEqual(show(), { ...mail, notes: 'x', username: 'you' });
  const regenerated = json(dev.run(['--json', 'edit', 'personal', 'mail', '--generate'], { lines: p }));
  assert.deepEqual([regenerated.password, regenerated.changed], ['generated', ['password']]);
  assert.ok(regenerated.strength.score >= 3, JSON.stringify(regenerated.strength));
  const after = show();
  assert.deepEqual({ ...after, password: '' }, { ...mail, notes: 'x', username: 'you', password: '' });
  assert.match(after.password, /^.{20}$/);
  assert.notEqual(after.password, mail.password);
  assert.equal(dev.run(['edit', 'personal', 'mail', '--generate', '--password-prompt'], { lines: p }).status, 2);

  // show hides the password unless asked; --field prints one field as it is.
  const shown = ok(dev.run(['show', 'personal', 'bank'], { lines: p }));
  assert.match(shown, /^bank\n {2}username {2}\n {2}password {2}\*+ \(--show-password shows it\)\n {2}notes {5}\n$/);
  assert.doesNotMatch(shown, /typed/);
  assert.equal(json(dev.run(['show', 'personal', 'bank', '--json'], { lines: p })).password, undefined);
  assert.match(ok(dev.run(['show', 'personal', 'bank', '--show-password'], { lines: p })), /password {2}typed\n/);
  assert.equal(ok(dev.run(['show', 'personal', 'bank', '--field', 'password'], { lines: p })), 'typed\n');
  assert.match(json(dev.run(['generate', '--json', '--length', '8', '--chars', 'ab'])).password, /^[ab]{8}$/);
});

test('notes come from --notes, a prompt, a file or standard input, and never need the command line', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  fs.writeFileSync(dev.path('notes.txt'), 'first line\nsecond, "quoted"\n');
  ok(dev.run(['add', 'personal', 'a', '--notes-file', 'notes.txt'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'b', '--notes-prompt'], { lines: ['pass', 'typed at the prompt'] }));
  ok(dev.run(['add', 'personal', 'c'], { lines: ['pass'] }));
  ok(dev.run(['edit', 'personal', 'c', '--notes-prompt'], { lines: ['pass', 'edited notes'] }));
  const notesOf = (entry) => json(dev.run(['show', 'personal', entry, '--json'], { lines: ['pass'] })).notes;
  assert.deepEqual(['a', 'b', 'c'].map(notesOf), ['first line\nsecond, "quoted"', 'typed at the prompt', 'edited notes']);
  assert.equal(dev.run(['add', 'personal', 'd', '--notes', 'x', '--notes-file', 'notes.txt'], { lines: ['pass'] }).status, 2);
  // From standard input the passphrase would have to come from a terminal, and there is none.
  const piped = dev.run(['add', 'personal', 'd', '--notes-file', '-'], { input: 'notes' });
  assert.equal(piped.status, 5);
  assert.match(piped.stderr, /passphrases must be typed on a terminal/);
});

test('each kind of failure has its exit code and a message in words; --json adds it on standard output', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'mail'], { lines: ['pass'] }));
  const texts = json(dev.run(['export', 'personal', '--json']));
  fs.writeFileSync(dev.path('cut.sync'), `salt: ${texts.salt}\ncontent: ${texts.content.slice(0, 20)}\n`);
  fs.writeFileSync(dev.path('latin1.csv'), Buffer.from('name,password\ncaf\xe9,pw\n', 'latin1'));
  const cases = [
    [['list', 'personal'], ['wrong'], 3, /passphrase does not open the database "personal" \(or its sealed body is damaged\)/],
    [['list', 'absent'], [], 4, /There is no database "absent"\. Create one with: vault init absent/],
    [['show', 'personal', 'absent'], ['pass'], 7, /There is no entry "absent"\./],
    [['edit', 'personal', 'absent', '--notes', 'x'], ['pass'], 7, /There is no entry "absent"\./],
    [['add', 'personal', 'mail'], ['pass'], 8, /An entry "mail" already exists\./],
    [['add', 'personal', 'a\x1b[2Jb'], ['pass'], 5, /may not hold control characters: "a\\e\[2Jb"/],
    [['add', 'personal', 'a\nb'], ['pass'], 5, /may not hold control characters: "a\\nb"/],
    [['add', 'personal', 'caf\ufffd'], ['pass'], 5, /not UTF-8/],
    [['init', 'personal'], ['pass'], 8, /A database "personal" already exists/],
    [['init', 'other'], [''], 5, /must not be empty/],
    [['list', 'personal'], [], 5, /Standard input ended before the answer/],
    [['list', 'bad/../../name'], [], 5, /name is not allowed/],
    [['import', 'copy', '--no-check'], ['nothing of the kind'], 5, /does not hold the sync texts/],
    [['import', 'copy', '--no-check'], ['salt: QQ', 'content: QQ'], 9, /not valid base64: Incorrect padding/],
    [['import', 'copy', 'cut.sync'], ['pass'], 9, /too short to hold a sealed body/],
    [['import', 'copy', 'no-such-file'], [], 5, /Cannot read no-such-file/],
    [['import-csv', 'personal', 'latin1.csv'], ['pass'], 5, /latin1\.csv is not UTF-8 text/],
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
  assert.equal(dev.run(['list', 'copy']).status, 4, 'a copy that does not open was written');
  const notUtf8 = dev.run(['list', 'personal'], { input: Buffer.from('pa\xffss\n', 'latin1') });
  assert.equal(notUtf8.status, 5);
  assert.match(notUtf8.stderr, /A line of standard input is not UTF-8/);
  const failure = dev.run(['--json', 'list', 'personal'], { lines: ['wrong'] });
  assert.deepEqual(JSON.parse(failure.stdout).error, { code: 'wrong_passphrase', exit_code: 3,
    message: 'The passphrase does not open the database "personal" (or its sealed body is damaged).' });
  assert.equal(dev.run(['list', 'personal'], { lines: ['pass'] }).stdout, 'mail\n');
});

test('a damaged database file is told apart from a passphrase that does not open it', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const file = dev.path('data/zuvuroridur/personal');
  fs.writeFileSync(file, fs.readFileSync(file).subarray(0, 24));
  const damaged = dev.run(['--json', 'list', 'personal'], { lines: ['pass'] });
  assert.equal(damaged.status, 9, damaged.stderr);
  assert.equal(JSON.parse(damaged.stdout).error.code, 'invalid_sealed_data');
  assert.match(damaged.stderr, /too short to hold a sealed body/);
});

test('list writes only names to standard output, escaped; an empty database says so on standard error', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const empty = dev.run(['list', 'personal'], { lines: ['pass'] });
  assert.deepEqual([empty.status, empty.stdout], [0, '']);
  assert.match(empty.stderr, /has no entries yet/);
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] })), []);

  // Another client wrote names and notes that hold control characters.
  const hostile = { entry_name: 'evil\x1b]0;pwned\x07\nfake', username: 'u\x1b[31m', password: 'pw', notes: 'a\nb\x1b[2J' };
  dev.script(`require(${JSON.stringify(bridgePath)}).createEntry('/personal', 'pass', ${JSON.stringify(JSON.stringify(hostile))})`);
  const listed = dev.run(['list', 'personal'], { lines: ['pass'] });
  assert.equal(listed.stdout, 'evil\\e]0;pwned\\x07\\nfake\n');
  const shown = ok(dev.run(['show', 'personal', hostile.entry_name], { lines: ['pass'] }));
  assert.doesNotMatch(shown, escape);
  assert.match(shown, /username {2}u\\e\[31m\n {2}password .*\n {2}notes {5}a\n {12}b\\e\[2J\n$/);
  const raw = json(dev.run(['--json', 'show', 'personal', hostile.entry_name], { lines: ['pass'] }));
  assert.deepEqual([raw.name, raw.username, raw.notes], [hostile.entry_name, hostile.username, hostile.notes]);
  assert.equal(ok(dev.run(['show', 'personal', hostile.entry_name, '--field', 'notes'], { lines: ['pass'] })),
    `${hostile.notes}\n`, 'a pipe gets the field as it is');
});

test('two devices: export and import carry a database; merges both ways end alike and say what is pending', asDevice, () => {
  const laptop = device();
  const desktop = device();
  ok(laptop.run(['init', 'personal'], { lines: ['pass'] }));
  ok(laptop.run(['add', 'personal', 'mail'], { lines: ['pass'] }));
  const texts = json(laptop.run(['export', 'personal', '--json']));
  assert.deepEqual(Object.keys(texts), ['salt', 'content']);
  assert.equal(ok(laptop.run(['export', 'personal'])), `salt: ${texts.salt}\ncontent: ${texts.content}\n`);
  fs.writeFileSync(desktop.path('first.json'), JSON.stringify(texts));
  const wrong = desktop.run(['import', 'personal', 'first.json'], { lines: ['not the one'] });
  assert.equal(wrong.status, 3);
  assert.match(wrong.stderr, /does not open the copy \(or its sealed body is damaged\)\. Nothing was written\./);
  assert.equal(desktop.run(['list', 'personal']).status, 4);
  assert.deepEqual(json(desktop.run(['--json', 'import', 'personal', 'first.json'], { lines: ['pass'] })),
    { database: 'personal', imported: true, checked: true, entries: 1 });
  assert.equal(desktop.run(['import', 'personal', '--no-check'], { input: JSON.stringify(texts) }).status, 8);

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
  assert.deepEqual([settled.database, settled.merged, settled.push_pending], ['personal', true, false]);
  assert.deepEqual([settled.added, settled.changed, settled.removed, settled.conflicts], [['shop'], [], [], []]);
  assert.match(pending.stdout, /^Added: wifi$/m);
  for (const dev of [laptop, desktop]) {
    assert.deepEqual(json(dev.run(['list', 'personal', '--json'], { lines: ['pass'] })), ['mail', 'shop', 'wifi']);
  }
});

test('CSV: the url is the entry\'s, other columns custom fields, duplicates get numbers, the export is 0600 and warned about',
  skipOnWindows('the export is checked to be 0600, and Windows has no file modes'), () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  fs.writeFileSync(dev.path('in.csv'), '\ufeffName,URL,Username,Password,Note,extra\n' +
    'Example,https://example.com/login,al,"p,w","first\nsecond",x\n' +
    ',https://shop.example.org/,bo,pp,,\n' +
    'Example,https://example.com/other,al2,pw2,,\n');
  const imported = json(dev.run(['--json', 'import-csv', 'personal', 'in.csv'], { lines: ['pass'] }));
  assert.deepEqual(imported, {
    database: 'personal',
    layout: 'Chrome or Edge',
    columns: { name: 'Name', username: 'Username', password: 'Password', notes: 'Note', url: 'URL' },
    kept_as_fields: ['extra'],
    rows: 3,
    added: ['Example', 'shop.example.org', 'Example (2)'],
    skipped: [],
    refused: [],
  });
  const again = json(dev.run(['--json', 'import-csv', 'personal', 'in.csv'], { lines: ['pass'] }));
  assert.deepEqual([again.added, again.skipped], [[], ['Example', 'shop.example.org', 'Example (2)']]);
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] })),
    ['Example', 'Example (2)', 'shop.example.org']);
  const example = json(dev.run(['--json', 'show', 'personal', 'Example', '--show-password'], { lines: ['pass'] }));
  assert.deepEqual([example.username, example.password, example.notes, example.urls, example.fields],
    ['al', 'p,w', 'first\nsecond', ['https://example.com/login'], [{ name: 'extra', value: 'x', hidden: false }]]);

  const exported = dev.run(['export-csv', 'personal', 'out.csv'], { lines: ['pass'] });
  ok(exported);
  assert.match(exported.stderr, /out\.csv holds 3 passwords in the clear/);
  assert.equal(fs.statSync(dev.path('out.csv')).mode & 0o777, 0o600);
  assert.equal(fs.readFileSync(dev.path('out.csv'), 'utf8'), 'name,url,username,password,note,otp,tags,fields\n' +
    'Example,https://example.com/login,al,"p,w","first\nsecond",,,"[{""name"":""extra"",""value"":""x"",""hidden"":false}]"\n' +
    'Example (2),https://example.com/other,al2,pw2,,,,\n' +
    'shop.example.org,https://shop.example.org/,bo,pp,,,,\n');
  assert.equal(dev.run(['export-csv', 'personal', 'out.csv'], { lines: ['pass'] }).status, 8);

  fs.writeFileSync(dev.path('bad.csv'), 'name,password\n"unclosed,x\n');
  fs.writeFileSync(dev.path('headless.csv'), 'username,password\nal,pw\n');
  for (const file of ['bad.csv', 'headless.csv']) {
    assert.equal(dev.run(['import-csv', 'personal', file], { lines: ['pass'] }).status, 5, file);
  }
});

test('list shows different names differently: backslashes escaped, invisible and format characters as escapes', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const names = {
    'a\nb': 'a\\nb',
    'a\\nb': 'a\\\\nb',
    bank: 'bank',
    'bank\u200b': 'bank\\u200b',
    'bank\u200e': 'bank\\u200e',
    'bank\u00ad': 'bank\\xad',
    'bank\ufeff': 'bank\\ufeff',
    'bank\u00a0': 'bank\\xa0',
    'Bücher ✓ 日本': 'Bücher ✓ 日本',
  };
  const entries = Object.keys(names).map((name) => JSON.stringify({ entry_name: name, username: '', password: 'pw', notes: '' }));
  dev.script(`const b = require(${JSON.stringify(bridgePath)}); for (const e of ${JSON.stringify(entries)}) b.createEntry('/personal', 'pass', e);`);
  const listed = ok(dev.run(['list', 'personal'], { lines: ['pass'] })).split('\n').slice(0, -1);
  const raw = json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] }));
  assert.deepEqual(listed, raw.map((name) => names[name]));
  assert.equal(new Set(listed).size, listed.length, 'two names are shown alike');
});

test('export-csv writes formula-like cells exactly and warns; --spreadsheet-safe marks them as text', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const entries = [['=cmd|calc', '+1-2', 'plain'], ['@SUM(A1)', '-x', 'note'], ['safe', 'user', 'pw']];
  for (const [name, username, password] of entries) {
    ok(dev.run(['add', 'personal', name, '--username', username, '--password-prompt'], { lines: ['pass', password] }));
  }
  // The cells of the fields count too.
  ok(dev.run(['edit', 'personal', 'safe', '--tag', '-tag'], { lines: ['pass'] }));
  const exact = dev.run(['--json', 'export-csv', 'personal', 'exact.csv'], { lines: ['pass'] });
  assert.deepEqual(JSON.parse(ok(exact)), { database: 'personal', file: 'exact.csv', entries: 3, formula_cells: 5, spreadsheet_safe: false });
  assert.match(exact.stderr, /5 of its cells begin with =, \+, -, @, a tab or a carriage return, which a spreadsheet runs as a formula[^]*--spreadsheet-safe/);
  assert.equal(fs.readFileSync(dev.path('exact.csv'), 'utf8'), 'name,url,username,password,note,otp,tags,fields\n' +
    '+1-2,,plain,=cmd|calc,,,,\n'.replace('+1-2,,plain,=cmd|calc', '=cmd|calc,,+1-2,plain') +
    '@SUM(A1),,-x,note,,,,\nsafe,,user,pw,,,-tag,\n');
  const safe = dev.run(['export-csv', 'personal', 'safe.csv', '--spreadsheet-safe'], { lines: ['pass'] });
  assert.match(ok(safe), /a ' before 5 cells that a spreadsheet would run as formulas/);
  assert.doesNotMatch(safe.stderr, /begin with =/);
  assert.equal(fs.readFileSync(dev.path('safe.csv'), 'utf8'), 'name,url,username,password,note,otp,tags,fields\n' +
    "'=cmd|calc,,'+1-2,plain,,,,\n'@SUM(A1),,'-x,note,,,,\nsafe,,user,pw,,,'-tag,\n");
});

test('a closed standard output ends the command quietly, as for ls or cat', asDevice, async () => {
  const { spawn } = require('node:child_process');
  const { vaultScript } = require('./cli-support');
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'mail'], { lines: ['pass'] }));
  // The reader is gone before the client writes: as `vault list personal | head -0`.
  const child = spawn(process.execPath, [vaultScript, 'list', 'personal'], { env: dev.env, cwd: dev.home });
  child.stdout.destroy();
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdin.end('pass\n');
  const status = await new Promise((resolve) => { child.on('close', resolve); });
  assert.equal(stderr, '');
  assert.equal(status, 141);
});

test('a line of standard input longer than 1 MiB is refused in words, for a passphrase and in the shell', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const long = 'x'.repeat(1024 * 1024 + 1);
  for (const [args, lines] of [[['list', 'personal'], [long]], [['shell', 'personal'], ['pass', `add ${long}`]]]) {
    const result = dev.run(args, { lines });
    assert.equal(result.status, 5, result.stderr);
    assert.match(result.stderr, /A line of standard input is longer than 1 MiB; nothing was done with it\./);
  }
  const fits = dev.run(['shell', 'personal'], { lines: ['pass', `add ${'y'.repeat(1000)}`, '--json list'] });
  assert.match(ok(fits), new RegExp(`^\\["${'y'.repeat(1000)}"\\]$`, 'm'));
});

test('--passphrase-fd reads the passphrases from another descriptor, with data on standard input and no terminal',
  skipOnWindows('setsid, a Unix tool, gives the session without a terminal'), () => {
  const { spawnSync } = require('node:child_process');
  const { vaultScript } = require('./cli-support');
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  fs.writeFileSync(dev.path('in.csv'), 'name,password\nsite,pw\n');
  fs.writeFileSync(dev.path('answers'), 'pass\n');
  // setsid: a session without a controlling terminal, as a script under cron or a service has.
  const run = (args) => spawnSync('setsid', ['-w', process.execPath, vaultScript, ...args], {
    env: dev.env, cwd: dev.home, encoding: 'utf8',
    stdio: [fs.openSync(dev.path('in.csv'), 'r'), 'pipe', 'pipe', fs.openSync(dev.path('answers'), 'r')],
  });
  const imported = run(['--passphrase-fd', '3', 'import-csv', 'personal', '-']);
  assert.equal(imported.status, 0, imported.stderr);
  assert.match(imported.stdout, /1 of 1 rows added/);
  assert.equal(ok(dev.run(['list', 'personal'], { lines: ['pass'] })), 'site\n');
  const wrong = run(['--passphrase-fd', '200', 'list', 'personal']);
  assert.equal(wrong.status, 2, wrong.stderr);
  assert.match(wrong.stderr, /Cannot read passphrases from file descriptor 200: EBADF/);
});

test('a command loads what it uses: --version no command tree, a generated password no dictionaries, a pipe no spinner', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  const loader = dev.path('loaded.js');
  fs.writeFileSync(loader, `process.on('exit', () => require('node:fs').writeFileSync(${JSON.stringify(dev.path('loaded'))},
    Object.keys(require.cache).join('\\n')));`);
  const loaded = (args, lines = ['pass']) => {
    ok(dev.run(args, { lines, extraEnv: { NODE_OPTIONS: `--require ${loader}` } }));
    return fs.readFileSync(dev.path('loaded'), 'utf8');
  };
  const version = loaded(['--version']);
  for (const module of ['commander', 'ora', 'zxcvbn', 'csv-parse', 'lib/async.js', 'lib/vault.js']) {
    assert.ok(!version.includes(module), `--version loads ${module}`);
  }
  const add = loaded(['add', 'personal', 'mail']);
  for (const module of ['zxcvbn', 'ora', 'csv-parse', 'csv-stringify']) assert.ok(!add.includes(module), `add loads ${module}`);
  assert.match(loaded(['add', 'personal', 'bank', '--password-prompt'], ['pass', 'pw']), /language-en/, 'a typed password gets zxcvbn');
});
