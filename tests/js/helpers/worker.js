'use strict';
// A script process that runs one job against the module, for tests that need
// several processes at once or a process to kill. The job comes as a line of
// JSON on stdin (it may be too long for an argument); the storage root comes
// from the environment the test gave it.
//
// What it prints on stdout, one line each: "ready" once the job is read and
// the module loaded; "found <generation>" for what a resuming job finds;
// "saved <generation>" after every completed save; "done" at the end. A failed
// call prints "failed <text>" and exits with status 1. Jobs with waitForGo
// wait for a line "go" on stdin before their main work.
const path = require('node:path');
const readline = require('node:readline');
const { textOf, generationOf, entriesAfter } = require('./generations');
const { savingCalls } = require('./saves');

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

// Reads what an earlier process left, saves the next generation, and (after
// "go") keeps saving generation after generation until killed.
async function resumeSaves(findGeneration, saveGeneration) {
  const found = findGeneration();
  say(`found ${found}`);
  if (found === null) process.exit(1);
  saveGeneration(found + 1);
  say(`saved ${found + 1}`);
  await nextLine();
  for (let generation = found + 2; ; generation += 1) {
    saveGeneration(generation);
    say(`saved ${generation}`);
  }
}

const jobs = {
  // Adds entry after entry to the database until killed: a writer that holds
  // the database's lock for most of its time.
  saveForever({ name, passphrase }) {
    for (let index = 0; ; index += 1) {
      expectSuccess(bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: `more-${index}` })));
    }
  },
  // Runs one saving call of savingCalls on name and prints "outcome <code>
  // <milliseconds>", with "none" for a call that did not throw.
  saveOnce({ name, passphrase, call }) {
    const save = savingCalls(bridge, passphrase)[call];
    const started = Date.now();
    let code = 'none';
    try {
      save(name);
    } catch (error) {
      code = String(error.code);
    }
    say(`outcome ${code} ${Date.now() - started}`);
  },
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
  // A data file holding textOf(generation, size, body).
  resumeDataSaves({ name, passphrase, size, body }) {
    return resumeSaves(
      () => generationOf(bridge.readData(name, passphrase), size, body),
      (generation) => {
        if (bridge.writeData(name, passphrase, textOf(generation, size, body)) !== true) fail('writeData');
      });
  },
  // A database holding entriesAfter(generation).
  resumeEntrySaves({ name, passphrase }) {
    return resumeSaves(
      () => {
        const listed = JSON.parse(bridge.fetchEntries(name, passphrase));
        if (listed.status !== 'success') return null;
        const count = listed.data.length - 1;
        return JSON.stringify(listed.data) === JSON.stringify(entriesAfter(count)) ? count : null;
      },
      (generation) => {
        expectSuccess(bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: `e${generation}` })));
      });
  },
};

async function main() {
  const job = JSON.parse(await nextLine());
  say('ready');
  if (job.waitForGo) await nextLine();
  await jobs[job.kind](job);
  say('done');
  process.exit(0);
}

const input = readline.createInterface({ input: process.stdin });
const waiting = [];
input.on('line', (line) => waiting.shift()?.(line));
// The next line on stdin; lines nobody waits for are not expected.
function nextLine() {
  return new Promise((resolve) => waiting.push(resolve));
}

main();
