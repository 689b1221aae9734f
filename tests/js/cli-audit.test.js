'use strict';
// The client's audit and generator: `vault audit` names entries and reasons
// (never a password) in words and JSON, with a breach file and the failures
// of one; `vault generate` and `add` draw by character classes, without
// look-alikes, or as word passphrases, and show the entropy.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { wordlist } = require('@scure/bip39/wordlists/english.js');
const { device, ok, json, asDevice } = require('./cli-support');

const p = ['pass'];
const sha1 = (text) => crypto.createHash('sha1').update(text, 'utf8').digest('hex').toUpperCase();

test('audit: weak, reused, old and breached entries by name, in words and JSON', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: p }));
  // A thousand generated ones beside two that share a breached, weak password.
  const rows = ['name,url,username,password,note'];
  for (let i = 0; i < 1000; i += 1) rows.push(`site ${i},,me,${crypto.randomBytes(15).toString('base64')},`);
  rows.push('mail,,me,password1,', 'forum,,me,password1,');
  fs.writeFileSync(dev.path('rows.csv'), `${rows.join('\n')}\n`);
  ok(dev.run(['import-csv', 'personal', 'rows.csv'], { lines: p }));
  fs.writeFileSync(dev.path('pwned.txt'), `${[sha1('password1'), sha1('other')].sort().map((hash) => `${hash}:42`).join('\n')}\n`);

  const report = json(dev.run(['--json', 'audit', 'personal', '--breach-file', 'pwned.txt', '--max-age', '0'], { lines: p }));
  assert.equal(report.entries, 1002);
  assert.deepEqual(report.weak.map(({ name }) => name), ['forum', 'mail']);
  assert.deepEqual(report.reused, [['forum', 'mail']]);
  assert.deepEqual(report.breached, [{ name: 'forum', count: 42 }, { name: 'mail', count: 42 }]);
  assert.equal(report.old.length, 1002);
  assert.equal(report.distinct_passwords, 1001);
  assert.deepEqual(Object.keys(report.old[0]).sort(), ['days', 'name', 'password_changed']);

  const words = ok(dev.run(['audit', 'personal', '--breach-file', 'pwned.txt'], { lines: p }));
  assert.match(words, /^Audited 1,?002 entries \(1,?001 distinct passwords\)\.$/m);
  assert.match(words, /^Weak \(zxcvbn score below 3 of 4\): 2\n {2}forum {2}score 0\n {2}mail {2}score 0$/m);
  assert.match(words, /^Reused \(entries sharing one password\): 1\n {2}forum, mail$/m);
  assert.match(words, /^Unchanged for more than 365 days: 0$/m);
  assert.match(words, /^Breached \(in the breach file\): 2\n {2}forum {2}seen 42 times\n {2}mail {2}seen 42 times$/m);
  assert.doesNotMatch(words, /password1/);

  fs.writeFileSync(dev.path('bad.txt'), 'not a breach file\n');
  const failures = [[['--breach-file', 'bad.txt'], 5, 'breach_file_invalid'], [['--breach-file', 'none.txt'], 1, 'ENOENT'],
    [['--min-score', '5'], 2, null], [['--max-age', 'soon'], 2, null]];
  for (const [args, status, code] of failures) {
    const run = dev.run(['--json', 'audit', 'personal', ...args], { lines: p });
    assert.equal(run.status, status, args.join(' '));
    if (code) assert.equal(JSON.parse(run.stdout).error.code, code);
  }
});

test('generate and add: classes, no look-alikes, passphrases, and the entropy', asDevice, () => {
  const dev = device();
  const generated = (args) => json(dev.run(['--json', 'generate', ...args]));
  const digits = generated(['--digits', '--length', '12']);
  assert.match(digits.password, /^[0-9]{12}$/);
  assert.ok(Math.abs(digits.entropy - 12 * Math.log2(10)) < 1e-9);
  for (let i = 0; i < 3; i += 1) {
    const { password } = generated(['--upper', '--symbols', '--no-look-alikes', '--length', '6']);
    assert.match(password, /^(?=.*[A-Z])(?=.*[^A-Z])[^Il1|!O0o`'",.;:a-z2-9]{6}$/);
  }
  const phrase = generated(['--words', '5', '--separator', '_']);
  assert.equal(phrase.entropy, 55);
  assert.ok(phrase.password.split('_').every((word) => wordlist.includes(word)));
  // The module's generator as before, now with its entropy on standard error.
  const plain = dev.run(['generate', '--length', '8', '--chars', 'ab']);
  assert.match(ok(plain), /^[ab]{8}\n$/);
  assert.equal(plain.stderr, 'Entropy: 8.0 bits\n');

  for (const [args, pattern] of [[['--lower', '--upper', '--digits', '--length', '2'], /at least 3/],
    [['--words', '3', '--chars', 'ab'], /cannot be used with/], [['--words', '3', '--separator', 'x'], /none a letter or digit/]]) {
    const refused = dev.run(['generate', ...args]);
    assert.equal(refused.status, 2, args.join(' '));
    assert.match(refused.stderr, pattern);
  }

  ok(dev.run(['init', 'personal'], { lines: p }));
  const added = ok(dev.run(['add', 'personal', 'mail', '--words', '4', '--capitalize'], { lines: p }));
  assert.match(added, /with a generated passphrase of 4 words\.\nStrength: very strong \(4 of 4; about 55 years/);
  const shown = json(dev.run(['show', 'personal', 'mail', '--json', '--show-password'], { lines: p }));
  assert.match(shown.password, /^([A-Z][a-z]+-){3}[A-Z][a-z]+$/);
  ok(dev.run(['edit', 'personal', 'mail', '--generate', '--digits', '--length', '30'], { lines: p }));
  assert.match(json(dev.run(['show', 'personal', 'mail', '--json', '--show-password'], { lines: p })).password, /^\d{30}$/);
});
