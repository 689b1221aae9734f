'use strict';
// zxcvbn scores (0 to 4) of many passwords. An estimate takes about a
// millisecond and the dictionaries about 0.4 s to load, so a long list is
// scored by worker threads (one per core beside this one, at most
// maxWorkers), each with its own estimator, taking chunks of it in turn; the
// calling thread stays free meanwhile. A short list is scored here.
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { estimate } = require('../password-strength');

const maxWorkers = 8;
// Below this many passwords per worker a thread's start and load outweigh its share.
const perWorker = 250;
const chunk = 64;

function scoredHere(passwords) {
  return Uint8Array.from(passwords, (password) => estimate(password).score);
}

function worker(workerData) {
  return new Promise((resolve, reject) => {
    const thread = new Worker(path.join(__dirname, 'score-worker.js'), { workerData });
    thread.once('message', resolve);
    thread.once('error', reject);
    thread.once('exit', (code) => reject(new Error(`a strength worker stopped (exit code ${code})`)));
  });
}

async function scores(passwords) {
  const workers = Math.min(maxWorkers, os.availableParallelism() - 1, Math.floor(passwords.length / perWorker));
  if (workers < 2) return scoredHere(passwords);
  const shared = new SharedArrayBuffer(4 + passwords.length);
  await Promise.all(Array.from({ length: workers }, () => worker({ passwords, shared, chunk })));
  return new Uint8Array(shared, 4, passwords.length).slice();
}

module.exports = { scores };
