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

test('clip --field copies a field, hidden ones too, and clip --code the code of now, never through argv', withXclip, () => {
  const dev = device();
  const clipboard = fakeClipboard(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  const added = dev.run(['add', 'personal', 'bank', '--hidden-field', 'pin', '--otp'],
    { lines: ['pass', 'GEZDGNBVGY3TQOJQ', '4321'] });
  assert.equal(added.status, 0, added.stderr);
  const clip = (args) => dev.run(['clip', 'personal', 'bank', '--timeout', '0', ...args],
    { lines: ['pass'], extraEnv: clipboard.extraEnv });
  const field = clip(['--field', 'pin']);
  assert.equal(field.status, 0, field.stderr);
  assert.match(field.stderr, /Copied the pin of "bank" to the clipboard \(xclip\)\./);
  assert.equal(clipboard.holds(), '4321');
  const code = clip(['--code']);
  assert.equal(code.status, 0, code.stderr);
  assert.match(code.stderr, /Copied the one-time code \(valid for \d+ s more\) of "bank"/);
  assert.match(clipboard.holds(), /^\d{6}$/);
  assert.equal(clip(['--field', 'none']).status, 7);
  assert.equal(clip(['--code', '--field', 'pin']).status, 2);
  assert.doesNotMatch(clipboard.log(), /4321|GEZD/);
});

test('without a clipboard tool clip says what to install, and asks no passphrase', asDevice, () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  const result = dev.run(['clip', 'personal', 'mail'], { extraEnv: { PATH: dev.path('nothing-here'), DISPLAY: ':99' } });
  assert.equal(result.status, 1);
  assert.match(result.stderr, /No clipboard tool: install wl-clipboard \(Wayland\) or xclip or xsel \(X11\)/);
});

// A password clipped on a terminal, the client waiting to clear it; then end(terminal).
async function whileClipWaits(end) {
  const { inTerminal } = require('./cli-support');
  const dev = device();
  const clipboard = fakeClipboard(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'pw'] }).status, 0);
  await inTerminal(dev, ['clip', 'personal', 'mail', '--timeout', '600'], { env: clipboard.extraEnv }, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.waitFor('it is cleared in 600 s.');
    assert.equal(clipboard.holds(), 'pw');
    await end(terminal);
  });
  return clipboard;
}

test('on a terminal, Ctrl-C during the wait clears the clipboard at once', onTerminal, async () => {
  const clipboard = await whileClipWaits(async (terminal) => {
    terminal.keys('C-c');
    assert.equal(await terminal.exitCode(), 130);
    assert.match(terminal.screen(), /Cleared the clipboard\./);
  });
  assert.equal(clipboard.holds(), '');
});

test('a closing terminal (SIGHUP) clears the clipboard before the client ends', onTerminal, async () => {
  const clipboard = await whileClipWaits((terminal) => {
    terminal.close(); // the terminal goes away, as when its window is closed
  });
  await until(() => clipboard.holds() === '', 'the clipboard to be cleared after the hangup');
});

test('a shell that a closing terminal ends clears the clipboard its clip left waiting', onTerminal, async () => {
  const { inTerminal } = require('./cli-support');
  const dev = device();
  const clipboard = fakeClipboard(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'pw'] }).status, 0);
  await inTerminal(dev, ['shell', 'personal'], { env: clipboard.extraEnv }, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.answer('personal> ', 'clip mail --timeout 600');
    await terminal.waitFor('it is cleared in 600 s.');
    assert.equal(clipboard.holds(), 'pw');
    terminal.close();
  });
  await until(() => clipboard.holds() === '', 'the clipboard to be cleared after the hangup');
});

// A stand-in xclip that behaves as the real one does: each copy leaves a
// process behind that owns the clipboard, in the process group of whoever
// started it, and the clipboard holds the text only while that process lives
// (Ctrl-C on a terminal signals the whole foreground group).
function heldText(fs, board, owner) {
  try {
    const pid = fs.readFileSync(owner, 'utf8');
    const state = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0];
    return state === 'Z' ? '' : fs.readFileSync(board, 'utf8');
  } catch {
    return '';
  }
}

function lingeringXclip(dev) {
  const bin = dev.path('bin');
  fs.mkdirSync(bin);
  const board = dev.path('clipboard');
  const owner = dev.path('clipboard.owner');
  fs.writeFileSync(path.join(bin, 'xclip'), `#!${process.execPath}
const fs = require('node:fs');
if (process.argv.includes('-out')) {
  process.stdout.write((${heldText})(fs, ${JSON.stringify(board)}, ${JSON.stringify(owner)}));
} else {
  const chunks = [];
  process.stdin.on('data', (chunk) => chunks.push(chunk));
  process.stdin.on('end', () => {
    try { process.kill(Number(fs.readFileSync(${JSON.stringify(owner)}, 'utf8'))); } catch {}
    fs.writeFileSync(${JSON.stringify(board)}, Buffer.concat(chunks));
    const kept = require('node:child_process').spawn(process.execPath, ['-e', 'setTimeout(() => {}, 60000)'], { stdio: 'ignore' });
    fs.writeFileSync(${JSON.stringify(owner)}, String(kept.pid));
    kept.unref();
  });
}
`, { mode: 0o755 });
  return {
    extraEnv: { PATH: `${bin}:/usr/bin:/bin`, DISPLAY: ':99', WAYLAND_DISPLAY: '' },
    holds: () => heldText(fs, board, owner),
  };
}

test('with a tool that serves the clipboard from the caller\'s process group, Ctrl-C still clears it and says so', withXclip, async () => {
  const { spawn } = require('node:child_process');
  const { vaultScript } = require('./cli-support');
  const dev = device();
  const clipboard = lingeringXclip(dev);
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  assert.equal(dev.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'pw'] }).status, 0);
  // A process group of its own, which Ctrl-C on a terminal signals as a whole.
  const child = spawn(process.execPath, [vaultScript, 'clip', 'personal', 'mail', '--timeout', '600'],
    { env: { ...dev.env, ...clipboard.extraEnv }, cwd: dev.home, detached: true });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const closed = new Promise((resolve) => { child.on('close', resolve); });
  child.stdin.end('pass\n');
  await until(() => /it is cleared in 600 s\./.test(stderr), 'the copy');
  assert.equal(clipboard.holds(), 'pw');
  process.stderr.write(require('node:child_process').execSync(`ps -o pid,pgid,ignored,caught,blocked,args -g ${child.pid}`).toString());
  process.kill(-child.pid, 'SIGINT');
  await new Promise((r) => setTimeout(r, 500));
  process.stderr.write(require('node:child_process').execSync(`ps -o pid,pgid,args -g ${child.pid} || true`).toString() + stderr);
  assert.equal(await closed, 130);
  assert.match(stderr, /Cleared the clipboard\./);
  assert.equal(clipboard.holds(), '');
});
