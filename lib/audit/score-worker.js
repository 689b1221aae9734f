'use strict';
// A worker thread of the audit's strength scores. Every worker holds the whole
// list; each takes the next chunk of it from the shared counter until none is
// left, so a worker that loads its dictionaries sooner scores more.
const { parentPort, workerData } = require('node:worker_threads');
const { estimate } = require('../password-strength');

const { passwords, shared, chunk } = workerData;
const next = new Int32Array(shared, 0, 1);
const scores = new Uint8Array(shared, 4, passwords.length);
for (let start = Atomics.add(next, 0, chunk); start < passwords.length; start = Atomics.add(next, 0, chunk)) {
  const end = Math.min(start + chunk, passwords.length);
  for (let i = start; i < end; i += 1) scores[i] = estimate(passwords[i]).score;
}
passwords.fill('');
parentPort.postMessage('done');
