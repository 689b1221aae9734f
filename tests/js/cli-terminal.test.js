'use strict';
// The client as a person uses it: prompts on a pseudo-terminal (tmux).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { device, inTerminal } = require('./cli-support');

const colour = /\x1b\[[0-9;]*3[0-7]m/;

test('init asks twice without echo, and an erased key is gone from the passphrase', async () => {
  const dev = device();
  await inTerminal(dev, ['init', 'personal'], {}, async (terminal) => {
    await terminal.waitFor('New passphrase for personal: ');
    terminal.text('correct horsx');
    terminal.keys('BSpace');
    terminal.text('e');
    terminal.keys('Enter');
    await terminal.answer('(again): ', 'correct horse');
    assert.equal(await terminal.exitCode(), 0);
    const screen = terminal.screen();
    assert.match(screen, /Created the database "personal"\./);
    assert.doesNotMatch(screen, /horse|horsx/);
  });
  assert.equal(dev.run(['list', 'personal'], { lines: ['correct horse'] }).status, 0);
});

test('a passphrase typed differently the second time, or Ctrl-C, creates nothing', async () => {
  const dev = device();
  await inTerminal(dev, ['init', 'personal'], {}, async (terminal) => {
    await terminal.answer('New passphrase for personal: ', 'one');
    await terminal.answer('(again): ', 'two');
    assert.equal(await terminal.exitCode(), 5);
    assert.match(terminal.screen(), /The two passphrases differ; nothing was changed\./);
  });
  await inTerminal(dev, ['init', 'personal'], {}, async (terminal) => {
    await terminal.waitFor('New passphrase for personal: ');
    terminal.text('half typ');
    terminal.keys('C-c');
    assert.equal(await terminal.exitCode(), 130);
  });
  assert.equal(dev.run(['list', 'personal']).status, 4);
});

test('add --password-prompt keeps typed-ahead keys unechoed; a wrong passphrase is told in red unless NO_COLOR', async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  await inTerminal(dev, ['add', 'personal', 'mail', '--password-prompt'], {}, async (terminal) => {
    await terminal.waitFor('Passphrase for personal: ');
    // Typed ahead: the password arrives while the passphrase is being checked.
    terminal.text('pass\r');
    terminal.text('typed secret\r');
    terminal.text('typed secret\r');
    assert.equal(await terminal.exitCode(), 0);
    const screen = terminal.screen();
    assert.match(screen, /Password for mail:\nPassword for mail \(again\):\nAdded "mail" to "personal" with the password you typed\./);
    assert.doesNotMatch(screen, /typed secret/);
  });
  const shown = dev.run(['show', 'personal', 'mail', '--field', 'password'], { lines: ['pass'] });
  assert.equal(shown.stdout, 'typed secret\n');

  for (const [env, coloured] of [[{}, true], [{ NO_COLOR: '1' }, false]]) {
    await inTerminal(dev, ['list', 'personal'], { env }, async (terminal) => {
      await terminal.answer('Passphrase for personal: ', 'wrong');
      assert.equal(await terminal.exitCode(), 3);
      const screen = terminal.screen({ escapes: true });
      assert.match(screen, /The passphrase does not open the database "personal" \(or its sealed body is damaged\)\./);
      assert.equal(colour.test(screen), coloured, JSON.stringify(env));
    });
  }
});

test('merge takes the texts on standard input and the passphrases from the terminal', async () => {
  const laptop = device();
  const desktop = device();
  assert.equal(laptop.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(laptop.run(['add', 'personal', 'mail'], { lines: ['pass'] }).status, 0);
  fs.writeFileSync(laptop.path('texts'), laptop.run(['export', 'personal']).stdout);
  assert.equal(desktop.run(['init', 'personal'], { lines: ['other'] }).status, 0);
  await inTerminal(desktop, ['merge', 'personal'], { stdinFile: laptop.path('texts') }, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'other');
    await terminal.answer('Passphrase of the remote copy (empty: the same): ', 'pass');
    assert.equal(await terminal.exitCode(), 0);
    assert.match(terminal.screen(), /"personal" now opens with the remote copy's passphrase\./);
  });
  assert.equal(desktop.run(['list', 'personal'], { lines: ['pass'] }).stdout, 'mail\n');
});
