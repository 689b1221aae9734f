'use strict';
// An entry's urls, one-time code, tags and custom fields through the client:
// add and edit set them (secrets at a prompt, never in argv), show masks the
// secrets, code answers the code of now, find and list search them.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { device, ok, json, asDevice, bridgePath } = require('./cli-support');

const secret = 'JBSWY3DPEHPK3PXP';

// RFC 6238 with SHA-1, 6 digits and 30 s steps, at time `ms`.
function totp(base32, ms) {
  const bits = [...base32].map((char) => 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567'.indexOf(char).toString(2).padStart(5, '0')).join('');
  const key = Buffer.from(bits.match(/.{8}/g).map((byte) => parseInt(byte, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(ms / 30000)));
  const mac = crypto.createHmac('sha1', key).update(counter).digest();
  const at = mac[19] & 0xf;
  return String((mac.readUInt32BE(at) & 0x7fffffff) % 1e6).padStart(6, '0');
}

// A database "personal" holding "mail" with every kind of field.
function deviceWithMail() {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'mail', '--username', 'me', '--url', 'https://mail.example/login',
    '--url', 'imap://mail.example', '--tag', 'work', '--tag', 'Mail', '--field', 'recovery=12 34',
    '--field', 'plan=a=b', '--hidden-field', 'pin', '--otp'], { lines: ['pass', secret, '4321'] }));
  return dev;
}

test('add sets urls, tags, fields and the code secret; show masks the secrets unless asked', asDevice, () => {
  const dev = deviceWithMail();
  const p = { lines: ['pass'] };
  const shown = ok(dev.run(['show', 'personal', 'mail'], p));
  assert.match(shown, /^ {2}url {7}https:\/\/mail\.example\/login\n {2}url {7}imap:\/\/mail\.example\n {2}otp {7}\*+ \(--show-password shows it\)\n {2}tags {6}work, Mail\n/m);
  assert.match(shown, /^ {2}plan: a=b\n {2}recovery: 12 34\n {2}pin \(hidden\): \*+ \(--show-password/m);
  assert.doesNotMatch(shown, new RegExp(`${secret}|4321`));
  const hidden = json(dev.run(['--json', 'show', 'personal', 'mail'], p));
  assert.deepEqual(hidden, {
    name: 'mail', username: 'me', notes: '', urls: ['https://mail.example/login', 'imap://mail.example'],
    tags: ['work', 'Mail'], has_otp: true,
    fields: [{ name: 'plan', value: 'a=b', hidden: false }, { name: 'recovery', value: '12 34', hidden: false },
      { name: 'pin', hidden: true }],
  });
  const whole = json(dev.run(['--json', 'show', 'personal', 'mail', '--show-password'], p));
  assert.match(whole.otp, new RegExp(`^otpauth://totp/.*secret=${secret}`));
  assert.deepEqual(whole.fields.find(({ name }) => name === 'pin'), { name: 'pin', value: '4321', hidden: true });
  for (const [field, value] of [['urls', 'https://mail.example/login\nimap://mail.example'], ['tags', 'work\nMail'],
    ['pin', '4321'], ['plan', 'a=b'], ['otp', whole.otp]]) {
    assert.equal(ok(dev.run(['show', 'personal', 'mail', '--field', field], p)), `${value}\n`, field);
  }
  const absent = dev.run(['show', 'personal', 'mail', '--field', 'nothing'], p);
  assert.equal(absent.status, 7);
  assert.match(absent.stderr, /The entry "mail" has no field "nothing"\./);
});

test('edit replaces a list it is given, clears one with --no-..., and leaves the rest alone', asDevice, () => {
  const dev = deviceWithMail();
  const p = { lines: ['pass'] };
  const before = json(dev.run(['--json', 'show', 'personal', 'mail', '--show-password'], p));
  const edited = json(dev.run(['--json', 'edit', 'personal', 'mail', '--url', 'https://new.example', '--no-tags'], p));
  assert.deepEqual(edited.changed, ['urls', 'tags']);
  const after = json(dev.run(['--json', 'show', 'personal', 'mail', '--show-password'], p));
  assert.deepEqual(after, { ...before, urls: ['https://new.example'], tags: [] });
  ok(dev.run(['edit', 'personal', 'mail', '--field', 'only=one', '--no-otp'], p));
  const last = json(dev.run(['--json', 'show', 'personal', 'mail', '--show-password'], p));
  assert.deepEqual(last, { ...after, otp: '', fields: [{ name: 'only', value: 'one', hidden: false }] });
  // Every version in history keeps its fields; its secrets are shown only when asked.
  const history = (args) => dev.run(['history', 'personal', 'mail', ...args], p);
  for (const args of [[], ['--json']]) assert.doesNotMatch(ok(history(args)), new RegExp(`4321|${secret}`));
  assert.match(ok(history(['--show-passwords'])), /^ {7}pin: 4321$/m);
  assert.deepEqual(json(history(['--json', '--show-passwords'])).map(({ entry }) => entry.urls),
    [before.urls, after.urls, after.urls]);
  const noCode = dev.run(['code', 'personal', 'mail'], p);
  assert.equal(noCode.status, 7);
  assert.match(noCode.stderr, /The entry "mail" has no one-time code/);
});

// args, the lines of standard input, the exit code and what standard error says.
const refusals = [
  [['--otp', secret], [], 2, /too many arguments/],
  [['--field', 'novalue'], [], 2, /expected NAME=VALUE/],
  [['--field', '=x'], [], 2, /expected NAME=VALUE/],
  [['--url', 'a\nb'], [], 2, /A URL may not hold a line break/],
  [['--tag', ' '], [], 2, /A tag may not be empty/],
  [['--field', 'pin=1', '--hidden-field', 'pin'], [], 5, /The field name "pin" is given twice/],
  [['--otp'], ['not base32!'], 5, /not a one-time code secret/],
  [['--otp'], [''], 5, /No one-time code secret was given/],
];

test('a secret in argv, a bad field, URL, tag or code secret is refused and nothing is added', asDevice, () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  for (const [args, lines, status, message] of refusals) {
    const result = dev.run(['add', 'personal', 'site', ...args], { lines: ['pass', ...lines] });
    assert.equal(result.status, status, `${args.join(' ')}: ${result.stderr}`);
    assert.match(result.stderr, message);
  }
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] })), []);
});

test('code prints the code of now by RFC 6238 and the seconds it stays valid', asDevice, () => {
  const dev = deviceWithMail();
  const before = Date.now();
  const result = dev.run(['--json', 'code', 'personal', 'mail'], { lines: ['pass'] });
  const after = Date.now();
  const { code, valid_for: validFor } = json(result);
  assert.ok([totp(secret, before), totp(secret, after)].includes(code), code);
  const left = (ms) => 30 - Math.floor((ms / 1000) % 30);
  assert.ok(validFor >= Math.min(left(before), left(after)) - 1 && validFor <= 30, String(validFor));
  const words = dev.run(['code', 'personal', 'mail'], { lines: ['pass'] });
  assert.match(ok(words), /^\d{6}\n$/);
  assert.match(words.stderr, /The code of "mail" is valid for \d+ s more\./);
});

test('find url: and tag: look in one field; plain text in names, usernames, urls and tags; list --tag', asDevice, () => {
  const dev = deviceWithMail();
  const p = { lines: ['pass'] };
  ok(dev.run(['add', 'personal', 'shop', '--url', 'https://shop.example/work', '--tag', 'home'], p));
  ok(dev.run(['add', 'personal', 'work', '--username', 'boss'], p));
  const find = (text) => json(dev.run(['--json', 'find', 'personal', text], p));
  assert.deepEqual(find('url:MAIL.example'), ['mail']);
  assert.deepEqual(find('url:work'), ['shop']);
  assert.deepEqual(find('tag:wor'), ['mail']);
  assert.deepEqual(find('work'), ['mail', 'shop', 'work']);
  assert.deepEqual(find('tag:nothing'), []);
  const list = (tag) => json(dev.run(['--json', 'list', 'personal', '--tag', tag], p));
  assert.deepEqual(list('mail'), ['mail']);
  assert.deepEqual(list('hom'), []);
  const none = dev.run(['list', 'personal', '--tag', 'hom'], p);
  assert.match(none.stderr, /No entry of "personal" has the tag "hom"\./);
});

test('merge names the entries whose fields a change from a three-property client removed; restore brings them back', asDevice, () => {
  const laptop = deviceWithMail();
  const desktop = device();
  const p = { lines: ['pass'] };
  fs.writeFileSync(laptop.path('1.sync'), ok(laptop.run(['export', 'personal'])));
  ok(desktop.run(['import', 'personal', laptop.path('1.sync')], p));
  // A client that knows only username, password and notes edits the entry.
  desktop.script(`require(${JSON.stringify(bridgePath)}).editEntry('/personal', 'pass',
    ${JSON.stringify(JSON.stringify({ entry_name: 'mail', username: 'me', password: 'new', notes: '' }))})`);
  fs.writeFileSync(desktop.path('2.sync'), ok(desktop.run(['export', 'personal'])));
  const merged = json(laptop.run(['--json', 'merge', 'personal', desktop.path('2.sync')], { lines: ['pass', ''] }));
  assert.deepEqual([merged.changed, merged.fields_lost], [['mail'], ['mail']]);
  const words = laptop.run(['merge', 'personal', desktop.path('2.sync')], { lines: ['pass', ''] });
  assert.doesNotMatch(ok(words), /Lost their urls/, 'a merge with nothing new lost nothing');
  const versions = json(laptop.run(['--json', 'history', 'personal', 'mail'], p));
  ok(laptop.run(['restore', 'personal', 'mail', String(versions.length - 1)], p));
  const restored = json(laptop.run(['--json', 'show', 'personal', 'mail'], p));
  assert.deepEqual([restored.urls, restored.tags, restored.has_otp], [['https://mail.example/login', 'imap://mail.example'],
    ['work', 'Mail'], true]);
});
