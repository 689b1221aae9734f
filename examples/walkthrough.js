#!/usr/bin/env node
'use strict';
// A walkthrough of the `vault` terminal client: one database lives on two
// devices (two temporary storage roots), travels between them as sync texts,
// changes on both, and is merged both ways until both hold the same entries;
// a password overwritten by mistake comes back from its history, and a
// removed entry leaves both devices.
// Every step checks that it did what it says, and the walkthrough stops with
// a non-zero exit code at the first one that did not.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { steps } = require('./steps');

const vaultScript = path.join(__dirname, '..', 'bin', 'vault.js');
const passphrase = 'correct horse battery staple';
const workspace = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-walkthrough-'));
const carry = path.join(workspace, 'stick'); // stands for a USB stick or a shared folder
const devices = { laptop: path.join(workspace, 'laptop'), desktop: path.join(workspace, 'desktop') };
const { step, check, failed } = steps();

// The sync texts run to thousands of characters; their start is enough to see.
const shorten = (line) => (/^(salt|content): /.test(line) && line.length > 76
  ? `${line.slice(0, 60)}... (${line.length} characters)` : line);

// Runs vault on a device with `answers` as its standard input lines, prints
// the command and its output, and checks the exit code.
function vault(device, args, { answers = [], exitCode = 0 } = {}) {
  const shown = args.map((arg) => (/[\s"]/.test(arg) ? JSON.stringify(arg) : arg)).join(' ');
  const result = spawnSync(process.execPath, [vaultScript, ...args], {
    input: answers.map((answer) => `${answer}\n`).join(''),
    cwd: workspace,
    env: { ...process.env, HOME: devices[device], XDG_DATA_HOME: path.join(devices[device], 'data') },
    encoding: 'utf8',
  });
  console.log(`\n   ${device}$ vault ${shown}`);
  if (answers.length) console.log(`   (typed: ${answers.map((a) => (a === '' ? '<Enter>' : a)).join(', then ')})`);
  for (const line of `${result.stdout}${result.stderr}`.split('\n').filter(Boolean)) {
    console.log(`   ${shorten(line)}`);
  }
  check(result.status === exitCode,
    `vault ${shown} on the ${device} exited with ${result.status}, expected ${exitCode}: ${result.stderr.trim()}`);
  return result.stdout;
}

// Lists the entries for all to see, and checks that they are the expected ones.
function listIs(device, expected) {
  const names = vault(device, ['list', 'personal'], { answers: [passphrase] }).split('\n').filter(Boolean);
  check(names.join() === expected.join(), `the ${device} lists ${names.join(', ')}, not ${expected.join(', ')}`);
}


// Carries the laptop's or the desktop's current copy to the other side.
function exportTo(device, file) {
  const texts = vault(device, ['export', 'personal']);
  check(/^salt: \S+\ncontent: \S+\n$/.test(texts), 'vault export did not print a salt and a content line');
  fs.writeFileSync(path.join(carry, file), texts, { mode: 0o600 });
  console.log(`   (the ${device} saves these two lines as ${file} on the stick)`);
  return path.join('stick', file);
}

function walkthrough() {
  for (const dir of [carry, ...Object.values(devices)]) fs.mkdirSync(dir, { mode: 0o700 });
  console.log('vault walkthrough: one password database on two devices, a laptop and a desktop.');
  console.log('Each device has its own storage directory; a "stick" carries texts between them.');

  step('A new database on the laptop',
    'Alice creates a database named "personal". vault asks for a passphrase without',
    'echoing it; here the answers come through standard input, as a script gives them.');
  vault('laptop', ['init', 'personal'], { answers: [passphrase] });

  step('Filling it',
    'She adds her mail account: vault makes up a password of 24 characters for it.',
    'For the bank she types the password she already has.');
  vault('laptop', ['add', 'personal', 'mail', '--username', 'alice@example.com', '--length', '24'],
    { answers: [passphrase] });
  vault('laptop', ['add', 'personal', 'bank', '--username', 'alice', '--password-prompt'],
    { answers: [passphrase, 'b4nk-pin-2024'] });
  listIs('laptop', ['bank', 'mail']);
  const mail = vault('laptop', ['show', 'personal', 'mail', '--show-password'], { answers: [passphrase] });
  check(/password {2}\S{24}\n/.test(mail), 'the generated password does not have 24 characters');

  step('A wrong passphrase',
    'The database is sealed: another passphrase opens nothing, and vault says so with exit code 3.');
  vault('laptop', ['list', 'personal'], { answers: ['correct horse battery stable'], exitCode: 3 });

  step('Carrying the database to the desktop',
    'vault export prints two texts: the salt and the sealed content. They open only with',
    'the passphrase, so they may travel over any channel. The desktop imports them,',
    'once the passphrase shows that the copy opens.');
  const firstCopy = exportTo('laptop', 'from-laptop-1.txt');
  vault('desktop', ['import', 'personal', firstCopy], { answers: [passphrase] });
  listIs('desktop', ['bank', 'mail']);

  step('Both devices change, without talking to each other',
    'On the laptop Alice adds the wifi password. On the desktop she changes her bank',
    'login (edit changes only what it is given: the password stays) and adds a shop account.');
  vault('laptop', ['add', 'personal', 'wifi', '--notes', 'router in the hall'], { answers: [passphrase] });
  vault('desktop', ['edit', 'personal', 'bank', '--username', 'alice.smith'], { answers: [passphrase] });
  vault('desktop', ['add', 'personal', 'shop', '--username', 'alice'], { answers: [passphrase] });

  step('The desktop merges the laptop\'s copy',
    'The laptop exports again and the desktop merges: vault asks the desktop\'s passphrase,',
    'then the passphrase of the copy (Enter: the same). The desktop had changes the laptop',
    'lacks, so vault reports a pending push.');
  const secondCopy = exportTo('laptop', 'from-laptop-2.txt');
  const desktopMerge = vault('desktop', ['merge', 'personal', secondCopy], { answers: [passphrase, ''] });
  check(/Push pending/.test(desktopMerge), 'the desktop\'s merge did not report a pending push');

  step('The laptop merges the desktop\'s copy',
    'To settle the pending push the desktop exports, and the laptop merges. Now the laptop',
    'has nothing the desktop lacks, so nothing is left to push.');
  const desktopCopy = exportTo('desktop', 'from-desktop.txt');
  const laptopMerge = vault('laptop', ['merge', 'personal', desktopCopy], { answers: [passphrase, ''] });
  check(/Nothing to push/.test(laptopMerge), 'the laptop\'s merge reported something left to push');

  step('Both devices hold the same entries',
    'Each lists its entries. Then each writes all of them, every field, to a CSV file (a',
    'name, url, username, password and note column as browsers export, then the one-time',
    'code, tags and custom fields; vault warns that it holds the passwords in the clear),',
    'and the two files are compared.');
  const all = ['bank', 'mail', 'shop', 'wifi'];
  listIs('laptop', all);
  listIs('desktop', all);
  for (const device of Object.keys(devices)) {
    vault(device, ['export-csv', 'personal', `${device}.csv`], { answers: [passphrase] });
  }
  const [laptopCsv, desktopCsv] = ['laptop.csv', 'desktop.csv']
    .map((file) => fs.readFileSync(path.join(workspace, file), 'utf8'));
  check(laptopCsv === desktopCsv, 'the two devices\' entries differ in some field');
  check(/^bank,,alice\.smith,b4nk-pin-2024,,,,$/m.test(laptopCsv), 'the desktop\'s edit of bank did not reach the laptop');
  console.log('\n   The laptop and the desktop agree on all four entries, field by field.');

  step('A mistake, undone from the history',
    'On the laptop Alice means to look at the wifi password but asks for a new one: the',
    'router\'s password is gone from the entry. The entry\'s history still holds every',
    'version (passwords hidden unless asked), and restore makes the first one current again.');
  const wifiPassword = vault('laptop', ['show', 'personal', 'wifi', '--field', 'password'], { answers: [passphrase] });
  vault('laptop', ['edit', 'personal', 'wifi', '--generate'], { answers: [passphrase] });
  const history = vault('laptop', ['history', 'personal', 'wifi'], { answers: [passphrase] });
  check(/^ +1 .* ADD /m.test(history) && /^ +2 .* UPDATE /m.test(history), 'the history of wifi does not show its two versions');
  check(!history.includes(wifiPassword.trim()), 'history showed a password it should hide');
  vault('laptop', ['restore', 'personal', 'wifi', '1'], { answers: [passphrase] });
  const restored = vault('laptop', ['show', 'personal', 'wifi', '--field', 'password'], { answers: [passphrase] });
  check(restored === wifiPassword, 'restore did not bring the first wifi password back');

  step('An entry removed on one device leaves the other too',
    'Alice closed her shop account: she removes it on the laptop. The removal is a change',
    'like the others, so the desktop\'s merge of the laptop\'s copy removes it there too.');
  vault('laptop', ['rm', 'personal', 'shop'], { answers: [passphrase] });
  const thirdCopy = exportTo('laptop', 'from-laptop-3.txt');
  const removal = vault('desktop', ['merge', 'personal', thirdCopy], { answers: [passphrase, ''] });
  check(/^Removed: shop$/m.test(removal), 'the desktop\'s merge did not say that it removed shop');
  const left = ['bank', 'mail', 'wifi'];
  listIs('laptop', left);
  listIs('desktop', left);
  const desktopWifi = vault('desktop', ['show', 'personal', 'wifi', '--field', 'password'], { answers: [passphrase] });
  check(desktopWifi === wifiPassword, 'the restored wifi password did not reach the desktop');
  console.log('\n   Both devices hold bank, mail and wifi, with the wifi password restored.');
}

let failure = null;
try {
  walkthrough();
} catch (error) {
  failure = error;
} finally {
  fs.rmSync(workspace, { recursive: true, force: true });
}
if (failure) {
  console.error(`\nwalkthrough FAILED at ${failed(failure)}`);
  process.exitCode = 1;
} else {
  console.log('\nDone: the walkthrough removed its temporary storage directories. See docs/cli.md for every command.');
}
