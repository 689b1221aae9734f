'use strict';
// A short tour of the module under a temporary storage root: a password is
// generated, sealed as a data text, and read back.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-demo-'));
process.env.XDG_DATA_HOME = root;
const bridge = require('..');

try {
  const population = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_!';
  const password = bridge.generatePassword(20, population);
  console.log(`generated a password of ${password.length} characters`);

  const name = '/demo-notes';
  const text = `my new password is ${password}`;
  bridge.writeData(name, 'correct horse battery staple', text);
  const file = path.join(root, 'zuvuroridur', 'demo-notes');
  const bytes = fs.readFileSync(file);
  console.log(`sealed ${text.length} bytes of text into a ${bytes.length}-byte file starting with ` +
    `"${bytes.subarray(0, 7).toString('latin1')}"`);
  console.log(`the file holds the password in the clear: ${bytes.includes(password)}`);

  const back = bridge.readData(name, 'correct horse battery staple');
  console.log(`read back with the passphrase: ${back === text ? 'the same text' : 'DIFFERENT TEXT'}`);
  console.log(`read back with another passphrase: ${JSON.stringify(bridge.readData(name, 'wrong'))}`);

  if (bridge.createDB('/demo-vault', 'vault passphrase')) {
    bridge.createEntry('/demo-vault', 'vault passphrase',
      JSON.stringify({ entry_name: 'mail', username: 'me', password }));
    console.log(`database entries: ${bridge.fetchEntries('/demo-vault', 'vault passphrase')}`);
  }
  if (back !== text) process.exitCode = 1;
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
