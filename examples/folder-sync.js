#!/usr/bin/env node
'use strict';
// Two devices, a laptop and a desktop (two temporary storage roots), keep one
// database in step through a folder that a file sync tool would replicate
// between them (here one folder both see). Each writes its own sealed copy
// there and merges the other's; the desktop joins from the folder. Every
// step checks that it did what it says, and the demo stops with a non-zero
// exit code at the first one that did not.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { steps } = require('./steps');

const vaultScript = path.join(__dirname, '..', 'bin', 'vault.js');
const passphrase = 'correct horse battery staple';
const workspace = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-folder-sync-'));
const folder = path.join(workspace, 'Sync');
const devices = { laptop: path.join(workspace, 'laptop'), desktop: path.join(workspace, 'desktop') };
const { step, check, failed } = steps();

// Runs vault on a device with the passphrase as its standard input, prints the command and its output.
function vault(device, args) {
  const result = spawnSync(process.execPath, [vaultScript, ...args], {
    input: `${passphrase}\n`,
    cwd: workspace,
    env: { ...process.env, HOME: devices[device], XDG_DATA_HOME: path.join(devices[device], 'data') },
    encoding: 'utf8',
  });
  console.log(`\n   ${device}$ vault ${args.join(' ')}`);
  for (const line of `${result.stdout}${result.stderr}`.split('\n').filter(Boolean)) console.log(`   ${line}`);
  check(result.status === 0, `vault ${args.join(' ')} on the ${device} exited with ${result.status}: ${result.stderr.trim()}`);
  return result.stdout;
}

function listIs(device, expected) {
  const names = vault(device, ['list', 'personal']).split('\n').filter(Boolean);
  check(names.join() === expected.join(), `the ${device} lists ${names.join(', ')}, not ${expected.join(', ')}`);
}

function demo() {
  for (const dir of [folder, ...Object.values(devices)]) fs.mkdirSync(dir, { mode: 0o700 });
  console.log('vault folder sync: one database on a laptop and a desktop, through a shared folder');
  console.log('("Sync", which Syncthing, Nextcloud, Dropbox or OneDrive would replicate).');

  step('The laptop writes its copy',
    'A new database with one entry; vault sync writes the laptop\'s sealed copy to the folder.');
  vault('laptop', ['init', 'personal']);
  vault('laptop', ['add', 'personal', 'mail', '--username', 'alice@example.com']);
  vault('laptop', ['sync', 'personal', 'Sync', '--device-name', 'laptop']);

  step('The desktop joins',
    'It has no database yet: vault sync makes it from the copies in the folder, then writes its own.');
  vault('desktop', ['sync', 'personal', 'Sync', '--device-name', 'desktop']);
  listIs('desktop', ['mail']);

  step('Both change, then both sync',
    'Each merges the other\'s copy; only copies changed since the last sync are opened.');
  vault('laptop', ['add', 'personal', 'wifi', '--notes', 'router in the hall']);
  vault('desktop', ['add', 'personal', 'bank', '--username', 'alice']);
  vault('laptop', ['sync', 'personal', 'Sync']);
  vault('desktop', ['sync', 'personal', 'Sync']);
  const last = vault('laptop', ['sync', 'personal', 'Sync']);
  check(/desktop \([0-9a-f]{16}\): merged; added: bank/.test(last), 'the laptop did not merge the desktop\'s bank');
  listIs('laptop', ['bank', 'mail', 'wifi']);
  listIs('desktop', ['bank', 'mail', 'wifi']);

  step('What the folder holds',
    'One sealed copy per device; which device last wrote when. Nothing else: each device keeps its id',
    'and what it merged beside its database.');
  vault('laptop', ['devices', 'personal', 'Sync']);
  check(fs.readdirSync(folder).length === 2, 'the folder holds more than the two copies');
  console.log('\nBoth devices hold the same three entries.');
}

try {
  demo();
} catch (error) {
  console.error(`\nThe demo stopped at ${failed(error)}`);
  process.exitCode = 1;
} finally {
  fs.rmSync(workspace, { recursive: true, force: true });
}
