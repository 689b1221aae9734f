'use strict';
// vault shell: the passphrase asked once, commands typed at a prompt, an end
// after the idle time, and nothing written to disk but the database.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { device, inTerminal, asDevice, onTerminal } = require('./cli-support');

const filesUnder = (dir) => fs.readdirSync(dir, { recursive: true }).filter((name) => !/^tmux-\d+\.sock$/.test(name)).sort();

test('a shell on a terminal asks the passphrase once and runs the commands typed, until exit', onTerminal, async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--username', 'me'], { lines: ['pass'] }).status, 0);
  const before = filesUnder(dev.home);
  await inTerminal(dev, ['shell', 'personal'], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.answer('personal> ', 'add "web shop" --username "al ice" --notes-prompt');
    await terminal.answer('Notes: ', 'typed note');
    await terminal.waitFor(/Added "web shop"[^]*\npersonal>/);
    terminal.text('list');
    terminal.keys('Enter');
    await terminal.waitFor(/\nmail\nweb shop\npersonal>/);
    terminal.text('show "web shop"');
    terminal.keys('Enter');
    await terminal.waitFor(/username {2}al ice\n {2}password {2}\*+ .*\n {2}notes {5}typed note/);
    terminal.text('show absent');
    terminal.keys('Enter');
    await terminal.waitFor('There is no entry "absent".');
    terminal.text('half typed');
    terminal.keys('C-c');
    terminal.text('exit');
    terminal.keys('Enter');
    assert.equal(await terminal.exitCode(), 0);
    assert.equal(terminal.screen().match(/Passphrase for personal:/g).length, 1);
  });
  assert.deepEqual(filesUnder(dev.home), before, 'the shell left a file behind');
  const shop = JSON.parse(dev.run(['--json', 'show', 'personal', 'web shop'], { lines: ['pass'] }).stdout);
  assert.deepEqual([shop.username, shop.notes], ['al ice', 'typed note']);
});

test('a shell locks and ends after its idle time; through a pipe it reads one command a line', onTerminal, async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  await inTerminal(dev, ['shell', 'personal', '--idle', '0.02'], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.waitFor('Locked "personal" after 0.02 min without a command.');
    assert.equal(await terminal.exitCode(), 0);
  });
  const piped = dev.run(['shell', 'personal'], { lines: ['pass', 'add a', 'add b', '--json list', 'rm'] });
  assert.equal(piped.status, 0, piped.stderr);
  assert.match(piped.stdout, /^\["a","b"\]$/m);
  assert.match(piped.stderr, /missing required argument 'entry'/);
});

test('a shell whose database another program sealed anew says so and ends', { ...asDevice, timeout: 60000 }, async () => {
  const { spawn } = require('node:child_process');
  const { vaultScript } = require('./cli-support');
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  const shell = spawn(process.execPath, [vaultScript, 'shell', 'personal'], { env: dev.env, cwd: dev.home });
  let stdout = '';
  let stderr = '';
  shell.stdout.on('data', (chunk) => { stdout += chunk; });
  shell.stderr.on('data', (chunk) => { stderr += chunk; });
  const closed = new Promise((resolve) => { shell.on('close', resolve); });
  const until = async (condition) => {
    while (!condition()) await new Promise((resolve) => { setTimeout(resolve, 25); });
  };
  shell.stdin.write('pass\nadd first\n');
  await until(() => /Added "first"/.test(stdout));
  assert.equal(dev.run(['passwd', 'personal'], { lines: ['pass', 'other'] }).status, 0);
  shell.stdin.write('list\n');
  assert.equal(await closed, 0);
  assert.match(stderr, /The vault locked itself[^]*"personal" is locked \(its maximum age, or another program sealed it anew\)/);
});
