'use strict';
// Sync through a git working tree: pull, the folder sync of sync-folder.js
// in the tree, a commit of this device's files, push. Each device writes only
// its own copy, so pulls never conflict and no merge driver is needed. The
// `git` program does all of git's work, with the user's own configuration
// and credentials; every name this side passes comes after "--" or as the
// value of an option, where git never reads it as an option.
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { syncFolder } = require('./sync-folder');

const mostPushAttempts = 5;

function git(dir, args, { input } = {}) {
  return new Promise((resolve, reject) => {
    const child = execFile('git', args, { cwd: dir, maxBuffer: 16 * 1024 * 1024 }, (error, stdout, stderr) => {
      if (error) {
        reject(Object.assign(new Error(`git ${args[0]} failed: ${String(stderr).trim() || error.message}`),
          { code: 'git_failed', exitStatus: error.code, stderr: String(stderr) }));
      } else {
        resolve(String(stdout));
      }
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

async function succeeds(dir, args) {
  try {
    await git(dir, args);
    return true;
  } catch {
    return false;
  }
}

// Brings in what the other devices pushed: nothing while the remote branch does not exist yet.
async function pull(dir) {
  await git(dir, ['fetch', '--quiet']);
  if (!(await succeeds(dir, ['rev-parse', '--verify', '--quiet', '@{upstream}']))) return;
  await git(dir, ['pull', '--rebase', '--autostash', '--quiet']);
}

async function syncGit(vault, dir, options = {}) {
  const tree = (await git(path.resolve(dir), ['rev-parse', '--show-toplevel'])).trim();
  const folder = path.resolve(dir);
  await pull(folder);
  const report = await syncFolder(vault, folder, options);
  // This device's files: its copy, and those it removed (git is told of a removal only if it tracks the file).
  const ownFiles = [report.file, ...report.copies.filter((line) => line.device === report.device).map((line) => line.file)]
    .map((file) => path.join(folder, file));
  const tracked = new Set((await git(tree, ['ls-files', '-z', '--full-name', '--', ...ownFiles])).split('\0')
    .filter(Boolean).map((file) => path.join(tree, file)));
  const changed = ownFiles.filter((file) => fs.existsSync(file) || tracked.has(file));
  let committed = false;
  if (changed.length) {
    await git(tree, ['add', '--all', '--', ...changed]);
    // Only this device's files: whatever else the user has staged in the tree stays staged, uncommitted.
    if (!(await succeeds(tree, ['diff', '--cached', '--quiet', '--', ...changed]))) {
      await git(tree, ['commit', '--quiet', '--file=-', '--', ...changed], { input: `vault sync from ${report.deviceName}\n` });
      committed = true;
    }
  }
  let pushed = false;
  let attempts = 0;
  if (committed || (await ahead(tree))) {
    for (let attempt = 1; ; attempt += 1) {
      attempts = attempt;
      try {
        await git(tree, ['push', '--quiet']);
        pushed = true;
        break;
      } catch (error) {
        // Another device pushed first: its commits touch only its own files.
        if (attempt >= mostPushAttempts) throw error;
        await pull(tree);
      }
    }
  }
  return { ...report, committed, pushed, pushAttempts: attempts };
}

// Whether this branch holds commits its remote branch lacks (or has no remote branch yet).
async function ahead(tree) {
  if (!(await succeeds(tree, ['rev-parse', '--verify', '--quiet', 'HEAD']))) return false;
  if (!(await succeeds(tree, ['rev-parse', '--verify', '--quiet', '@{upstream}']))) return true;
  return (await git(tree, ['rev-list', '--count', '@{upstream}..HEAD'])).trim() !== '0';
}

module.exports = { syncGit, pull };
