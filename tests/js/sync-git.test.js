'use strict';
// Three clones of a bare repository sync one database in random order, two
// or three at once so that pushes race: every device ends with the same
// entries, and the history holds one commit per sync that changed something.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, skipOnWindows } = require('./support');
const { seededRandom, runSeed } = require('./helpers/devices');

const name = '/team';
const passphrase = 'git passphrase';

function step(env, args) {
  return new Promise((resolve, reject) => {
    execFile(process.execPath, [path.join(__dirname, 'helpers', 'git-sync-child.js'), ...args],
      { env }, (error, stdout, stderr) => (error ? reject(new Error(`${args[0]} failed: ${stderr}`)) : resolve(JSON.parse(stdout))));
  });
}

test('three git clones sync in random order with racing pushes', skipOnWindows('the storage roots are per process there'),
  async (t) => {
    const seed = runSeed();
    const random = seededRandom(seed);
    const base = fs.mkdtempSync(path.join(root, 'git-'));
    const gitConfig = path.join(base, 'gitconfig');
    fs.writeFileSync(gitConfig, '[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n');
    const gitEnv = { ...process.env, GIT_CONFIG_GLOBAL: gitConfig, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (cwd, ...args) => execFileSync('git', args, { cwd, env: gitEnv, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    git(base, 'init', '--quiet', '--bare', 'remote.git');
    // A clone whose directory name reads as an option: it must never reach git as one.
    const trees = ['one', '--two', 'three'].map((dir) => {
      git(base, 'clone', '--quiet', 'remote.git', '--', dir);
      return path.join(base, dir);
    });
    const envs = [0, 1, 2].map((i) => ({ ...gitEnv, XDG_DATA_HOME: path.join(base, `device-${i}`) }));

    const reports = [];
    reports.push(await step(envs[0], ['create', name, passphrase, trees[0]]));
    reports.push(await step(envs[1], ['join', name, passphrase, trees[1]]));
    reports.push(await step(envs[2], ['join', name, passphrase, trees[2]]));
    const expected = {};
    let serial = 0;
    const changingSyncs = [];
    for (let round = 0; round < 6; round += 1) {
      const devices = [0, 1, 2].filter(() => random() < 0.8);
      const runs = devices.map((i) => {
        serial += 1;
        const entry = { name: `d${i}-${Math.floor(random() * 3)}`, password: `p${serial}` };
        expected[entry.name] = entry.password;
        return step(envs[i], ['sync', name, passphrase, trees[i], JSON.stringify(entry)]);
      });
      const done = await Promise.all(runs);
      reports.push(...done);
      changingSyncs.push(...done);
    }
    const quiet = [];
    for (let round = 0; round < 2; round += 1) {
      for (const i of [0, 1, 2]) quiet.push(await step(envs[i], ['sync', name, passphrase, trees[i], '-']));
    }
    reports.push(...quiet);

    const context = `(seed ${seed}: run again with SYNC_SEED=${seed})`;
    for (const i of [0, 1, 2]) {
      const entries = await step(envs[i], ['entries', name, passphrase, trees[i]]);
      assert.deepEqual(Object.fromEntries(entries.map((entry) => [entry.name, entry.password])), expected,
        `device ${i} ${context}`);
    }
    assert.ok(changingSyncs.every((report) => report.committed && report.pushed), `every change committed ${context}`);
    assert.ok(quiet.every((report) => !report.committed), `no commit without a change ${context}`);
    const commits = Number(git(trees[0], 'rev-list', '--count', 'origin/main').trim());
    assert.equal(commits, reports.filter((report) => report.committed).length, context);
    assert.equal(git(trees[0], 'status', '--porcelain'), '');
    const retried = reports.filter((report) => report.pushAttempts > 1).length;
    t.diagnostic(`seed ${seed}: ${commits} commits from ${reports.length} syncs, ${retried} pushes retried after a pull`);
  });
