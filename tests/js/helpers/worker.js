'use strict';
// A script process that runs one job against the module, for tests that need
// several processes at once or a process to kill. The job comes as a line of
// JSON on stdin (it may be too long for an argument); the storage root comes
// from the environment the test gave it.
//
// Protocol on stdout, one line each: "ready" once the job is read and the
// module loaded, then (after a second line "go" on stdin, for jobs that wait)
// "saved <generation>" after every
// completed save, "done" at the end. A failed call prints "failed <text>" and
// exits with status 1.
const path = require('node:path');
const readline = require('node:readline');
const { textOf } = require('./generations');

const bridge = require(path.join(__dirname, '..', '..', '..'));

function say(line) {
  // Pipes are written synchronously on Linux: a line printed is a line the
  // parent will read, even if this process is killed right after.
  process.stdout.write(`${line}\n`);
}

function fail(text) {
  say(`failed ${text}`);
  process.exit(1);
}

function expectSuccess(result) {
  if (JSON.parse(result).status !== 'success') fail(result);
}

const jobs = {
  // Adds entries <prefix>-0 .. <prefix>-<count - 1>.
  addEntries({ name, passphrase, prefix, count }) {
    for (let index = 0; index < count; index += 1) {
      expectSuccess(bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: `${prefix}-${index}` })));
    }
  },
  // Merges the same remote copy into the database count times.
  mergeRepeatedly({ name, passphrase, remotePassphrase, salt, content, count }) {
    for (let index = 0; index < count; index += 1) {
      expectSuccess(bridge.mergeDb(name, passphrase, remotePassphrase, salt, content));
    }
  },
  // Lists the entries count times; every answer must be a whole database.
  listRepeatedly({ name, passphrase, count }) {
    for (let index = 0; index < count; index += 1) expectSuccess(bridge.fetchEntries(name, passphrase));
  },
  // Rewrites a data file with generation after generation of a large text, until killed.
  writeDataForever({ name, passphrase, size, from }) {
    for (let generation = from + 1; ; generation += 1) {
      if (bridge.writeData(name, passphrase, textOf(generation, size)) !== true) fail('writeData');
      say(`saved ${generation}`);
    }
  },
  // Adds entry after entry (e<generation>) to a database, until killed.
  addEntriesForever({ name, passphrase, from }) {
    for (let generation = from + 1; ; generation += 1) {
      expectSuccess(bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: `e${generation}` })));
      say(`saved ${generation}`);
    }
  },
};

function run(job) {
  jobs[job.kind](job);
  say('done');
  process.exit(0);
}

const input = readline.createInterface({ input: process.stdin });
input.once('line', (line) => {
  const job = JSON.parse(line);
  say('ready');
  if (job.waitForGo) input.once('line', () => run(job));
  else run(job);
});
