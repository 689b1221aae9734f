'use strict';
// vault sync and vault devices as scripts and people use them: devices
// joining from a folder, copies under another passphrase, forgetting a
// device, a git working tree, and a quiet sync of thousands of entries.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { device, countingVault, vaultModulePath, ok, json, asDevice } = require('./cli-support');
const { skipOnWindows } = require('./support');

// A folder both devices see, as a sync tool would make it.
function sharedFolder(dev) {
  const folder = dev.path('Sync');
  fs.mkdirSync(folder);
  return folder;
}

test('two devices through a folder: the second joins, each merges what the other wrote', asDevice, () => {
  const laptop = device();
  const desktop = device();
  const folder = sharedFolder(laptop);
  ok(laptop.run(['init', 'personal'], { lines: ['pass'] }));
  ok(laptop.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'one'] }));
  const first = ok(laptop.run(['sync', 'personal', folder, '--device-name', 'laptop'], { lines: ['pass'] }));
  assert.match(first, /No other device has a copy in the folder yet\.\nWrote this device's copy personal~laptop~/);

  const joined = desktop.run(['sync', 'personal', folder, '--device-name', 'desktop'], { lines: ['pass'] });
  assert.match(ok(joined), /laptop \([0-9a-f]{16}\): unchanged\n/); // the copy it was made from
  assert.match(joined.stderr, /Created "personal" from the copies in the folder\./);
  assert.equal(ok(desktop.run(['show', 'personal', 'mail', '--field', 'password'], { lines: ['pass'] })).trim(), 'one');

  ok(desktop.run(['rm', 'personal', 'mail'], { lines: ['pass'] }));
  ok(desktop.run(['sync', 'personal', folder], { lines: ['pass'] }));
  const report = json(laptop.run(['--json', 'sync', 'personal', folder], { lines: ['pass'] }));
  assert.deepEqual(report.copies.map((line) => [line.device_name, line.status, line.removed]),
    [['desktop', 'merged', ['mail']]]);
  assert.equal(report.published, false);
  const quiet = json(laptop.run(['--json', 'sync', 'personal', folder], { lines: ['pass'] }));
  assert.deepEqual(quiet.copies.map((line) => line.status), ['unchanged']);
  // A conflict copy of the laptop's own file, named as Syncthing names one: merged, then removed.
  const conflictCopy = quiet.file.replace(/\.vault$/, '.sync-conflict-20261231-101112-ABCDEF7.vault');
  fs.copyFileSync(path.join(folder, quiet.file), path.join(folder, conflictCopy));
  const withConflict = json(laptop.run(['--json', 'sync', 'personal', folder], { lines: ['pass'] }));
  assert.deepEqual(withConflict.copies.find((line) => line.file === conflictCopy)?.status, 'merged');
  assert.equal(fs.existsSync(path.join(folder, conflictCopy)), false);

  const listed = json(laptop.run(['--json', 'devices', 'personal', folder]));
  assert.deepEqual(listed.devices.map((d) => [d.name, d.own]).sort(), [['desktop', false], ['laptop', true]]);
  assert.match(ok(laptop.run(['devices', 'personal', folder])), /^laptop \([0-9a-f]{16}\), this device: last wrote \d{4}-/m);
  // Nothing but the two copies in the folder: the device state stays beside each database.
  assert.deepEqual(fs.readdirSync(folder).map((file) => file.replace(/~[0-9a-f]{16}\./, '~ID.')).sort(),
    ['personal~desktop~ID.vault', 'personal~laptop~ID.vault']);

  const forgot = laptop.run(['devices', 'personal', folder, '--forget', 'desktop'], { lines: ['pass'] });
  assert.match(ok(forgot), /Removed the copies of desktop\./);
  assert.deepEqual(fs.readdirSync(folder).map((file) => file.split('~')[1]), ['laptop']);
  assert.equal(laptop.run(['devices', 'personal', folder, '--forget', 'nobody'], { lines: ['pass'] }).status, 1);
});

test('a copy under another passphrase: its device is named, its passphrase asked once, and then it merges', asDevice, () => {
  const laptop = device();
  const desktop = device();
  const folder = sharedFolder(laptop);
  ok(laptop.run(['init', 'personal'], { lines: ['old'] }));
  ok(laptop.run(['sync', 'personal', folder, '--device-name', 'laptop'], { lines: ['old'] }));
  ok(desktop.run(['sync', 'personal', folder, '--device-name', 'desktop'], { lines: ['old'] }));
  ok(laptop.run(['passwd', 'personal'], { lines: ['old', 'new', 'new'] }));
  ok(laptop.run(['add', 'personal', 'bank', '--password-prompt'], { lines: ['new', 'n'] }));
  ok(laptop.run(['sync', 'personal', folder], { lines: ['new', ''] })); // leaves the desktop's old copy

  const left = desktop.run(['sync', 'personal', folder], { lines: ['old', ''] });
  assert.match(ok(left), /laptop \([0-9a-f]{16}\): skipped, sealed under another passphrase/);
  assert.match(left.stderr, /still under another passphrase and were left as they are/);
  const merged = json(desktop.run(['--json', 'sync', 'personal', folder], { lines: ['old', 'new'] }));
  assert.deepEqual(merged.copies.map((line) => [line.status, line.added]), [['merged', ['bank']]]);
  assert.deepEqual(json(desktop.run(['--json', 'list', 'personal'], { lines: ['new'] })), ['bank']);
});

test('sync --git: pull, merge, write, commit and push on a working tree', skipOnWindows('git runs on the Linux side'), () => {
  const laptop = device();
  const desktop = device();
  const gitConfig = laptop.path('gitconfig');
  fs.writeFileSync(gitConfig, '[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n');
  const extraEnv = { GIT_CONFIG_GLOBAL: gitConfig, GIT_CONFIG_NOSYSTEM: '1' };
  const git = (cwd, ...args) => execFileSync('git', args, { cwd, env: { ...process.env, ...extraEnv }, encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'] });
  git(laptop.home, 'init', '--quiet', '--bare', 'remote.git');
  for (const dev of [laptop, desktop]) git(laptop.home, 'clone', '--quiet', 'remote.git', dev.path('tree'));
  ok(laptop.run(['init', 'personal'], { lines: ['pass'] }));
  ok(laptop.run(['add', 'personal', 'mail', '--password-prompt'], { lines: ['pass', 'one'] }));
  // Work of the user's own, staged in the tree: the sync leaves it staged and commits only its copy.
  fs.writeFileSync(path.join(laptop.path('tree'), 'draft.txt'), 'not for the remote\n');
  git(laptop.path('tree'), 'add', 'draft.txt');
  assert.match(ok(laptop.run(['sync', 'personal', '--git', laptop.path('tree')], { lines: ['pass'], extraEnv })),
    /Committed it\.\nPushed\./);
  assert.deepEqual(git(laptop.path('tree'), 'show', '--name-only', '--format=', 'HEAD').trim().split('\n').map((file) => file.split('~')[0]),
    ['personal']);
  assert.equal(git(laptop.path('tree'), 'diff', '--cached', '--name-only').trim(), 'draft.txt');
  const joined = json(desktop.run(['--json', 'sync', 'personal', '--git', desktop.path('tree')], { lines: ['pass'], extraEnv }));
  assert.equal(joined.committed, true);
  assert.deepEqual(json(desktop.run(['--json', 'list', 'personal'], { lines: ['pass'] })), ['mail']);
  const again = json(desktop.run(['--json', 'sync', 'personal', '--git', desktop.path('tree')], { lines: ['pass'], extraEnv }));
  assert.deepEqual([again.committed, again.pushed], [false, false]);
  assert.equal(git(laptop.path('remote.git'), 'rev-list', '--count', 'main').trim(), '2');
  assert.equal(laptop.run(['sync', 'personal', 'x', '--git', 'y'], { lines: ['pass'] }).status, 2);
});

test('a sync of an unchanged folder of thousands of entries merges and writes nothing', asDevice, () => {
  const laptop = device();
  const desktop = device();
  const folder = sharedFolder(laptop);
  ok(laptop.run(['init', 'personal'], { lines: ['pass'] }));
  laptop.script(`
    const { open } = require(${JSON.stringify(vaultModulePath)});
    open('/personal', 'pass').then(async (vault) => {
      await vault.addMany(Array.from({ length: 3000 }, (_, i) => ({ name: 'entry ' + i, password: 'p' + i })));
      vault.lock();
    });`);
  ok(laptop.run(['sync', 'personal', folder], { lines: ['pass'] }));
  ok(desktop.run(['sync', 'personal', folder], { lines: ['pass'] }));
  ok(laptop.run(['sync', 'personal', folder], { lines: ['pass'] }));
  const counting = countingVault(laptop);
  const quiet = json(laptop.run(['--json', 'sync', 'personal', folder], { lines: ['pass'], extraEnv: counting.extraEnv }));
  assert.deepEqual(quiet.copies.map((line) => line.status), ['unchanged']);
  assert.deepEqual(counting.counts().calls, { syncFolder: 1 });
  assert.equal(path.basename(folder), 'Sync');
});
