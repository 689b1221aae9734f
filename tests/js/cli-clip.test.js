'use strict';
// clip hands the password to a clipboard tool on its standard input and
// clears it after the timeout, only if the clipboard still holds it. The
// tool here is a stand-in xclip on PATH that keeps the clipboard in a file
// and logs its arguments.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { device, asDevice, onTerminal, withXclip } = require('./cli-support');

function fakeClipboard(dev) {
  const bin = dev.path('bin');
  fs.mkdirSync(bin);
  const board = dev.path('clipboard');
  const log = dev.path('clipboard.log');
  fs.writeFileSync(board, 'before');
  fs.writeFileSync(path.join(bin, 'xclip'), `#!/bin/sh
echo "$@" >> '${log}'
case "$*" in
  *-in*) cat > '${board}.new' && mv '${board}.new' '${board}' ;;
  *-out*) cat '${board}' ;;
esac
`, { mode: 0o755 });
  return {
    extraEnv: { PATH: `${bin}:/usr/bin:/bin`, DISPLAY: ':99', WAYLAND_DISPLAY: '' },
    holds: () => fs.readFileSync(board, 'utf8'),
    put: (text) => fs.writeFileSync(board, text),
    log: () => fs.readFileSync(log, 'utf8'),
  };
}

async function until(condition, what) {
  const deadline = Date.now() + 10000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => { setTimeout(resolve, 25); });
  }
}

test('clip copies the password through standard input and clears it after the timeout', withXclip, async () => {
  const dev = device();
  const clipboard = fakeClipboard(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 's3cret pw'] }).status, 0);

  const running = dev.start(['clip', 'personal', 'mail', '--timeout', '1'], { lines: ['pass'], extraEnv: clipboard.extraEnv });
  await until(() => clipboard.holds() === 's3cret pw', 'the copy');
  const result = await running;
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stderr, /Copied the password of "mail" to the clipboard \(xclip\); it is cleared in 1 s\.\nCleared the clipboard\./);
  assert.equal(result.stdout, '');
  assert.equal(clipboard.holds(), '');
  assert.doesNotMatch(clipboard.log(), /s3cret/, 'the password was in the tool\'s arguments');
});

test('clip leaves the clipboard alone when it holds something else by then', withXclip, async () => {
  const dev = device();
  const clipboard = fakeClipboard(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'pw'] }).status, 0);
  const running = dev.start(['clip', 'personal', 'mail', '--timeout', '3'], { lines: ['pass'], extraEnv: clipboard.extraEnv });
  await until(() => clipboard.holds() === 'pw', 'the copy');
  clipboard.put('copied since');
  const result = await running;
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stderr, /holds something else now: left as it is/);
  assert.equal(clipboard.holds(), 'copied since');
});

test('without a clipboard tool clip says what to install, and asks no passphrase', asDevice, () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  const result = dev.run(['clip', 'personal', 'mail'], { extraEnv: { PATH: dev.path('nothing-here'), DISPLAY: ':99' } });
  assert.equal(result.status, 1);
  assert.match(result.stderr, /No clipboard tool: install wl-clipboard \(Wayland\) or xclip or xsel \(X11\)/);
});

test('on a terminal, Ctrl-C during the wait clears the clipboard at once', onTerminal, async () => {
  const { inTerminal } = require('./cli-support');
  const dev = device();
  const clipboard = fakeClipboard(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'pw'] }).status, 0);
  await inTerminal(dev, ['clip', 'personal', 'mail', '--timeout', '600'], { env: clipboard.extraEnv }, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.waitFor('it is cleared in 600 s.');
    assert.equal(clipboard.holds(), 'pw');
    terminal.keys('C-c');
    assert.equal(await terminal.exitCode(), 130);
    assert.match(terminal.screen(), /Cleared the clipboard\./);
  });
  assert.equal(clipboard.holds(), '');
});
