'use strict';
// A process killed at a random moment while it saves a large file leaves the
// file with its old content or its new one, never anything else, and the next
// save leaves no temporary file behind.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, fileOf, freshName, onWindows } = require('./support');
const { Worker, sleep } = require('./helpers/processes');
const { textOf } = require('./helpers/generations');
const { modeOf } = require('./helpers/files');

const passphrase = 'crash passphrase';
const lanes = 8;
const killsPerLane = 20;
// Kills at random moments land anywhere in the first few saves after the go.
const longestWaitMs = 450;

async function untilTemporaryFileIn(dir, deadline) {
  while (fs.readdirSync(dir).length < 2 && Date.now() < deadline) await sleep(1);
}

// One lane: a file of its own in a directory of its own, and a chain of
// processes, each of which checks what the one before left, saves once, and
// is then killed while it saves again and again.
async function runLane(job, figures) {
  const target = fileOf(job.name);
  let lastSaved = 0;
  for (let kill = 0; kill <= killsPerLane; kill += 1) {
    const worker = new Worker(job);
    try {
      const found = Number(await worker.waitFor('found'));
      // The process before was killed after its save of lastSaved was reported,
      // perhaps after its next rename too, but before anything later.
      assert.ok(found === lastSaved || found === lastSaved + 1,
        `found generation ${found} after generation ${lastSaved} was saved`);
      if (found === lastSaved + 1) figures.newContent += 1;
      else figures.oldContent += 1;
      await worker.waitFor('saved');
      assert.deepEqual(fs.readdirSync(path.dirname(target)), [path.basename(target)],
        'a complete save left a temporary file');
      if (!onWindows) assert.equal(modeOf(target), 0o600);  // no file modes there
      if (kill === killsPerLane) break;
      worker.go();
      // Every other kill waits for a save to be writing its temporary file, so
      // that many land between its creation and the rename, a short window.
      if (kill % 2 === 1) await untilTemporaryFileIn(path.dirname(target), Date.now() + 2000);
      await sleep(Math.random() * (kill % 2 === 1 ? 5 : longestWaitMs));
      const { signal } = await worker.kill();
      assert.equal(signal, 'SIGKILL', worker.describe());
      figures.kills += 1;
      if (fs.readdirSync(path.dirname(target)).length > 1) figures.interruptedWrites += 1;
      lastSaved = worker.lastSaved;
    } finally {
      await worker.kill();
    }
  }
}

// The lanes' jobs, each on a file of its own, and how to run them all at once.
function lanesOf(job) {
  const figures = { kills: 0, interruptedWrites: 0, oldContent: 0, newContent: 0 };
  const jobs = [];
  for (let lane = 0; lane < lanes; lane += 1) jobs.push({ ...job, name: `${freshName('crash')}/file` });
  return { jobs, run: () => Promise.all(jobs.map((laneJob) => runLane(laneJob, figures))), figures };
}

test('a data file of 4 MiB survives kills during writeData', async (t) => {
  const size = 4 * 1024 * 1024;
  const { jobs, run, figures } = lanesOf({ kind: 'resumeDataSaves', passphrase, size });
  for (const { name } of jobs) assert.equal(bridge.writeData(name, passphrase, textOf(0, size)), true);
  await run();
  t.diagnostic(JSON.stringify(figures));
  assert.equal(figures.kills, lanes * killsPerLane);
});

test('a database of 3 MiB survives kills during createEntry', async (t) => {
  const { jobs, run, figures } = lanesOf({ kind: 'resumeEntrySaves', passphrase });
  for (const { name } of jobs) {
    assert.equal(bridge.createDB(name, passphrase), true);
    const bulk = { entry_name: 'bulk', notes: 'n'.repeat(3 * 1024 * 1024) };
    assert.equal(JSON.parse(bridge.createEntry(name, passphrase, JSON.stringify(bulk))).status, 'success');
  }
  await run();
  t.diagnostic(JSON.stringify(figures));
  assert.equal(figures.kills, lanes * killsPerLane);
});
