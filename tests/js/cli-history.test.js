'use strict';
// rm, mv, history, restore and passwd through pipes: each a change that the
// other devices' merges take, each told in words and in JSON.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { device, ok, json } = require('./cli-support');

test('rm and mv change the names; history keeps every version and restore brings one back', () => {
  const dev = device();
  const p = { lines: ['pass'] };
  ok(dev.run(['init', 'personal'], p));
  ok(dev.run(['add', 'personal', 'mail', '--password-prompt', '--notes', 'v1'], { lines: ['pass', 'first pw'] }));
  ok(dev.run(['edit', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'second pw'] }));
  ok(dev.run(['edit', 'personal', 'mail', '--notes', 'v3'], p));

  const words = ok(dev.run(['history', 'personal', 'mail'], p));
  assert.match(words, /^ {2}1 {2}\S+ {2}ADD {5}id \S+\n {7}username \n {7}password \*+\n {7}notes {4}v1\n {2}2 {2}\S+ {2}UPDATE/);
  assert.doesNotMatch(words, /first pw|second pw/);
  const versions = json(dev.run(['--json', 'history', 'personal', 'mail', '--show-passwords'], p));
  assert.deepEqual(versions.map(({ action, entry }) => [action, entry.password, entry.notes]),
    [['ADD', 'first pw', 'v1'], ['UPDATE', 'second pw', 'v1'], ['UPDATE', 'second pw', 'v3']]);
  assert.equal(json(dev.run(['--json', 'history', 'personal', 'mail'], p))[0].entry.password, undefined);

  ok(dev.run(['restore', 'personal', 'mail', '1'], p));
  const restored = json(dev.run(['--json', 'show', 'personal', 'mail', '--show-password'], p));
  assert.deepEqual([restored.password, restored.notes], ['first pw', 'v1']);
  ok(dev.run(['restore', 'personal', 'mail', versions[2].id.slice(0, 12)], p));
  assert.equal(json(dev.run(['--json', 'show', 'personal', 'mail'], p)).notes, 'v3');

  ok(dev.run(['mv', 'personal', 'mail', 'webmail'], p));
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], p)), ['webmail']);
  assert.equal(json(dev.run(['--json', 'show', 'personal', 'webmail', '--show-password'], p)).password, 'second pw');
  assert.match(ok(dev.run(['rm', 'personal', 'webmail'], p)), /Removed "webmail" from "personal"\. Its versions stay in its history\./);
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], p)), []);
  const removed = json(dev.run(['--json', 'history', 'personal', 'webmail'], p));
  assert.deepEqual(removed.map(({ action }) => action), ['ADD', 'REMOVE']);
  ok(dev.run(['restore', 'personal', 'webmail', '1'], p));
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], p)), ['webmail']);
});

test('rm, mv, history and restore refuse what does not exist or is taken, each with its exit code', () => {
  const dev = device();
  ok(dev.run(['init', 'personal'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'a'], { lines: ['pass'] }));
  ok(dev.run(['add', 'personal', 'b'], { lines: ['pass'] }));
  const cases = [
    [['rm', 'personal', 'absent'], 7, /There is no entry "absent"\./],
    [['mv', 'personal', 'absent', 'c'], 7, /There is no entry "absent"\./],
    [['mv', 'personal', 'a', 'b'], 8, /An entry "b" already exists\./],
    [['mv', 'personal', 'a', 'x\ty'], 5, /may not hold control characters: "x\\ty"/],
    [['history', 'personal', 'absent'], 7, /There is no entry "absent", nor was there\./],
    [['restore', 'personal', 'a', '9'], 5, /"a" has no version "9"/],
    [['restore', 'personal', 'absent', '1'], 7, /There is no entry "absent", nor was there\./],
  ];
  for (const [args, status, message] of cases) {
    const result = dev.run(args, { lines: ['pass'] });
    assert.equal(result.status, status, `${args.join(' ')}: ${result.stderr}`);
    assert.match(result.stderr, message, args.join(' '));
  }
  assert.deepEqual(json(dev.run(['--json', 'list', 'personal'], { lines: ['pass'] })), ['a', 'b']);
});

test('passwd changes the passphrase once both answers agree, and another device takes it with its next merge', () => {
  const laptop = device();
  const desktop = device();
  ok(laptop.run(['init', 'personal'], { lines: ['old'] }));
  ok(laptop.run(['add', 'personal', 'mail'], { lines: ['old'] }));
  fs.writeFileSync(laptop.path('before.sync'), ok(laptop.run(['export', 'personal'])));
  ok(desktop.run(['import', 'personal', laptop.path('before.sync')], { lines: ['old'] }));

  const changed = ok(laptop.run(['passwd', 'personal'], { lines: ['old', 'new'] }));
  assert.match(changed, /opens only with the new one now\.\nOther devices keep the old one until they merge a copy from here/);
  assert.equal(laptop.run(['list', 'personal'], { lines: ['old'] }).status, 3);
  assert.equal(ok(laptop.run(['list', 'personal'], { lines: ['new'] })), 'mail\n');
  assert.equal(laptop.run(['passwd', 'personal'], { lines: ['wrong', 'new'] }).status, 3);

  fs.writeFileSync(laptop.path('after.sync'), ok(laptop.run(['export', 'personal'])));
  ok(desktop.run(['merge', 'personal', laptop.path('after.sync')], { lines: ['old', 'new'] }));
  assert.equal(ok(desktop.run(['list', 'personal'], { lines: ['new'] })), 'mail\n');
});

test('a removal, a rename and a restore made on one device reach the other through a merge', () => {
  const laptop = device();
  const desktop = device();
  const p = { lines: ['pass'] };
  ok(laptop.run(['init', 'personal'], p));
  for (const name of ['a', 'b', 'c']) ok(laptop.run(['add', 'personal', name, '--notes', `${name} v1`], p));
  fs.writeFileSync(laptop.path('1.sync'), ok(laptop.run(['export', 'personal'])));
  ok(desktop.run(['import', 'personal', laptop.path('1.sync')], p));

  ok(laptop.run(['rm', 'personal', 'a'], p));
  ok(laptop.run(['mv', 'personal', 'b', 'bee'], p));
  ok(laptop.run(['edit', 'personal', 'c', '--notes', 'c v2'], p));
  ok(laptop.run(['restore', 'personal', 'c', '1'], p));
  fs.writeFileSync(laptop.path('2.sync'), ok(laptop.run(['export', 'personal'])));
  const merged = json(desktop.run(['--json', 'merge', 'personal', laptop.path('2.sync')], { lines: ['pass', ''] }));
  assert.deepEqual([merged.added, merged.removed, merged.push_pending], [['bee'], ['a', 'b'], false]);
  assert.deepEqual(json(desktop.run(['--json', 'list', 'personal'], p)), ['bee', 'c']);
  assert.equal(json(desktop.run(['--json', 'show', 'personal', 'c'], p)).notes, 'c v1');
});
