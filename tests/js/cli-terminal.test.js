'use strict';
// The client as a person uses it: prompts on a pseudo-terminal (tmux).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { device, inTerminal, bridgePath, onTerminal } = require('./cli-support');

const colour = /\x1b\[[0-9;]*3[0-7]m/;

test('init asks twice without echo, and an erased key is gone from the passphrase', onTerminal, async () => {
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

test('a passphrase typed differently the second time, or Ctrl-C, creates nothing', onTerminal, async () => {
  const dev = device();
  await inTerminal(dev, ['init', 'personal'], {}, async (terminal) => {
    await terminal.answer('New passphrase for personal: ', 'zq-old-9');
    await terminal.answer('(again): ', 'zq-new-7');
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

test('add --otp and --hidden-field ask their secrets without echo, a hidden value twice', onTerminal, async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  await inTerminal(dev, ['add', 'personal', 'bank', '--otp', '--hidden-field', 'pin'], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.answer('One-time code secret for bank: ', 'GEZDGNBVGY3TQOJQ');
    await terminal.answer('Value of the hidden field pin: ', '97531');
    await terminal.answer('Value of the hidden field pin (again): ', '97531');
    assert.equal(await terminal.exitCode(), 0);
    assert.doesNotMatch(terminal.screen(), /GEZDGNBVGY3TQOJQ|97531/);
  });
  const shown = dev.run(['show', 'personal', 'bank', '--field', 'pin'], { lines: ['pass'] });
  assert.equal(shown.stdout, '97531\n');
});

test('add --password-prompt keeps typed-ahead keys unechoed; a wrong passphrase is told in red unless NO_COLOR', onTerminal, async () => {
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

test('merge takes the texts on standard input and the passphrases from the terminal', onTerminal, async () => {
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

test('names and notes that hold escape sequences are shown escaped: the terminal keeps its title and screen', onTerminal, async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  const hostile = { entry_name: 'evil\x1b]2;pwned\x07', username: 'me', password: 'pw', notes: 'x\x1b[2Jy' };
  dev.script(`require(${JSON.stringify(bridgePath)}).createEntry('/personal', 'pass', ${JSON.stringify(JSON.stringify(hostile))})`);
  await inTerminal(dev, ['show', 'personal', hostile.entry_name], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    assert.equal(await terminal.exitCode(), 0);
    const screen = terminal.screen();
    assert.match(screen, /evil\\e\]2;pwned\\x07\n {2}username {2}me\n {2}password {2}\*+ .*\n {2}notes {5}x\\e\[2Jy/);
    assert.doesNotMatch(terminal.tmux('display-message', '-p', '#{pane_title}'), /pwned/);
  });
});

test('passwd asks the new passphrase twice on the terminal; import-csv from a pipe asks on the terminal', onTerminal, async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['zq-old-9'] }).status, 0);
  await inTerminal(dev, ['passwd', 'personal'], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'zq-old-9');
    await terminal.answer('New passphrase for personal: ', 'zq-new-7');
    await terminal.answer('New passphrase for personal (again): ', 'zq-new-7');
    assert.equal(await terminal.exitCode(), 0);
    assert.match(terminal.screen(), /Changed the passphrase of "personal": it opens only with the new one now\./);
    assert.doesNotMatch(terminal.screen(), /zq-/);
  });
  fs.writeFileSync(dev.path('in.csv'), 'name,password\nsite,pw\n');
  await inTerminal(dev, ['import-csv', 'personal', '-'], { stdinFile: dev.path('in.csv') }, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'zq-new-7');
    assert.equal(await terminal.exitCode(), 0);
    assert.match(terminal.screen(), /1 of 1 rows added, 0 skipped as already present, 0 refused\./);
  });
  assert.equal(dev.run(['list', 'personal'], { lines: ['zq-new-7'] }).stdout, 'site\n');
});

test('a weak new passphrase is warned about with its strength and asked again, unless --force', onTerminal, async () => {
  const dev = device();
  await inTerminal(dev, ['init', 'personal'], {}, async (terminal) => {
    await terminal.answer('New passphrase for personal: ', 'ab');
    await terminal.waitFor(/warning: A weak master passphrase\. Strength: very weak \(0 of 4; about less than a second to guess offline\)/);
    await terminal.answer(/--force to keep a weak one\.\nNew passphrase for personal:/, 'plum ocean 47 ladder');
    await terminal.answer('New passphrase for personal (again): ', 'plum ocean 47 ladder');
    assert.equal(await terminal.exitCode(), 0);
  });
  assert.equal(dev.run(['list', 'personal'], { lines: ['plum ocean 47 ladder'] }).status, 0);
  await inTerminal(dev, ['passwd', 'personal', '--force'], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'plum ocean 47 ladder');
    await terminal.answer('New passphrase for personal: ', 'ab');
    await terminal.answer('New passphrase for personal (again): ', 'ab');
    assert.equal(await terminal.exitCode(), 0);
    assert.doesNotMatch(terminal.screen(), /weak/);
  });
  // A script's answer cannot be asked again: it is warned about and stands.
  const piped = dev.run(['init', 'other'], { lines: ['ab'] });
  assert.equal(piped.status, 0, piped.stderr);
  assert.match(piped.stderr, /warning: A weak master passphrase\. Strength: very weak/);
});
