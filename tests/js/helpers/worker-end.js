'use strict';
// worker-end.js <prefix> <passphrase> <workers>: a host whose worker threads
// end with calls in flight. Each worker makes a database with bridge/async and
// one with bridge/vault, then starts entries on both (createEntry, vault add)
// and a vault open, and is ended a random moment after the first of them has
// resolved: every other one by
// terminate() from here, the rest by process.exit in the worker. Prints
// "added <database> <entry>" for each call a worker saw resolve, then, once
// every worker has ended and this thread has made a call of each module,
// "alive <calls started> <calls settled>". Its own exit handler then calls
// both modules and prints "refused <module> <code>" for each refusal.
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.join(__dirname, '..', '..', '..');
const bridgeAsync = require(path.join(packageRoot, 'lib', 'async'));
const vault = require(path.join(packageRoot, 'lib', 'vault'));

// Written at once, so that no line is lost when the process ends.
const say = (line) => fs.writeSync(1, `${line}\n`);
const entriesPerDatabase = 3;

async function inWorker({ prefix, passphrase, index, ending, delay }) {
  const asyncName = `${prefix}-async-${index}`;
  const vaultName = `${prefix}-vault-${index}`;
  await bridgeAsync.createDB(asyncName, passphrase);
  const opened = await vault.create(vaultName, passphrase, { idleTimeout: 60000 });
  const report = (database, entry) => () => parentPort.postMessage({ added: [database, entry] });
  const calls = [];
  for (let entry = 0; entry < entriesPerDatabase; entry += 1) {
    calls.push(bridgeAsync.createEntry(asyncName, passphrase, JSON.stringify({ entry_name: `e${entry}` }))
      .then(report(asyncName, `e${entry}`)));
    calls.push(opened.add({ name: `e${entry}`, password: `p${entry}` }).then(report(vaultName, `e${entry}`)));
  }
  calls.push(vault.open(vaultName, passphrase));
  parentPort.postMessage({ started: calls.length });
  for (const call of calls) call.then(() => parentPort.postMessage({ settled: 1 }));
  // The end comes once one call has landed, so that there is something to lose.
  await Promise.race(calls);
  if (ending === 'exit') setTimeout(() => process.exit(0), delay);
  else parentPort.postMessage({ endAfter: delay });
}

function host(prefix, passphrase, count) {
  let started = 0;
  let settled = 0;
  const workers = Array.from({ length: count }, (_, index) => {
    const ending = index % 2 === 0 ? 'terminate' : 'exit';
    const delay = Math.floor(Math.random() * 300);
    const worker = new Worker(__filename, { workerData: { prefix, passphrase, index, ending, delay } });
    worker.on('message', (message) => {
      if (message.added) say(`added ${message.added.join(' ')}`);
      if (message.started) started += message.started;
      if (message.settled) settled += message.settled;
      if (message.endAfter !== undefined) setTimeout(() => worker.terminate(), message.endAfter);
    });
    worker.on('error', (error) => say(`worker failed ${error.stack}`));
    return new Promise((resolve) => worker.once('exit', resolve));
  });
  return Promise.all(workers).then(async () => {
    // The host goes on: both modules still answer here.
    const name = `${prefix}-host`;
    await bridgeAsync.createDB(name, passphrase);
    (await vault.open(name, passphrase)).lock();
    say(`alive ${started} ${settled}`);
    process.on('exit', () => {
      const refused = (module) => (error) => say(`refused ${module} ${error.code}`);
      const late = (module) => () => say(`started ${module}`);
      bridgeAsync.createDB(`${prefix}-late`, passphrase).then(late('async'), refused('async'));
      vault.create(`${prefix}-late-vault`, passphrase).then(late('vault'), refused('vault'));
    });
  });
}

if (isMainThread) {
  const [prefix, passphrase, count] = process.argv.slice(2);
  host(prefix, passphrase, Number(count));
} else {
  inWorker(workerData);
}
