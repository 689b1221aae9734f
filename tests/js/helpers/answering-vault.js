'use strict';
// answering-vault.js <vault arguments>: the vault client of the checkout with
// its prompts answered through a pipe, as a person would type them, for the
// examples of the docs (doc-examples.test.js): the database's passphrase, a
// typed password or note where the command asks for one, a code secret and
// hidden field values where it asks for them, "list" in a shell.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const passphrase = 'correct horse battery staple 42';

// The answer lines of one command, in the order its prompts come.
function answers(args) {
  const [command] = args;
  if (['generate', 'completion'].includes(command)) return [];
  if (command === 'shell') return [passphrase, 'list'];
  const lines = [passphrase];
  if (command === 'passwd') lines.push(passphrase);
  if (command === 'merge') lines.push(''); // the remote copy's passphrase: the same
  if (args.includes('--password-prompt')) lines.push('a typed password, 1 of 1');
  if (args.includes('--notes-prompt')) lines.push('a note typed at the prompt');
  if (args.includes('--otp')) lines.push('JBSWY3DPEHPK3PXP');
  args.forEach((arg, i) => { if (arg === '--hidden-field') lines.push(`the value of ${args[i + 1]}`); });
  return lines;
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const result = spawnSync(process.execPath, [path.join(__dirname, '..', '..', '..', 'bin', 'vault.js'), ...args],
    { input: answers(args).map((line) => `${line}\n`).join(''), stdio: ['pipe', 'inherit', 'inherit'] });
  process.exitCode = result.status ?? 1;
}
