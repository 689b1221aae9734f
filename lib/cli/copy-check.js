'use strict';
// Whether sync texts open with a passphrase, found without writing anything
// where the databases live: a child process writes the copy under a storage
// root of its own in a temporary directory, opens it once, and removes it.
// The passphrase goes to the child on a pipe, never in its arguments.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { CliError, exitCodes } = require('./exit-codes');
const { fromThrown } = require('./failures');

const child = path.join(__dirname, 'copy-check-child.js');

function runChild(request, root) {
  return new Promise((resolve, reject) => {
    const env = { ...process.env, HOME: root, XDG_DATA_HOME: path.join(root, 'data') };
    const process_ = spawn(process.execPath, [child], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    const chunks = [];
    process_.stdout.on('data', (chunk) => chunks.push(chunk));
    process_.on('error', reject);
    process_.on('close', () => {
      try {
        resolve(JSON.parse(Buffer.concat(chunks).toString('utf8')));
      } catch {
        reject(new CliError(exitCodes.failure, 'copy_check_failed', 'The check of the copy did not finish.'));
      }
    });
    process_.stdin.end(JSON.stringify(request));
  });
}

// Resolves to the number of entries of the copy; rejects as opening it would.
async function checkCopy({ salt, content }, passphrase) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-copy-check-'));
  try {
    const answer = await runChild({ salt, content, passphrase }, root);
    if (answer.entries !== undefined) return answer.entries;
    throw fromThrown({ code: answer.code, message: answer.message });
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

module.exports = { checkCopy };
