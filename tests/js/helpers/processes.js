'use strict';
// Starts worker.js processes and follows what they print.
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');

const workerScript = path.join(__dirname, 'worker.js');

// Under Wine, creating a process fails now and then when many start at once
// ("spawn UNKNOWN", no process at all: spawn throws it, or reports it without
// a pid); such a start is tried again after a short pause, a few times at
// most. Elsewhere a failed start is the test's failure.
function startWorker() {
  const attempts = process.platform === 'win32' ? 5 : 1;
  for (let attempt = 1; ; attempt += 1) {
    let child;
    try {
      child = spawn(process.execPath, [workerScript], { stdio: ['pipe', 'pipe', 'pipe'] });
    } catch (error) {
      if (attempt === attempts) throw error;
    }
    if (child?.pid !== undefined || (child && attempt === attempts)) return child;
    child?.on('error', () => {});  // the failed start, tried again
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100 * attempt);
  }
}

class Worker {
  constructor(job) {
    // The child inherits the environment, and with it the test file's storage root.
    this.child = startWorker();
    this.child.stdin.on('error', () => {});  // a killed child closes its end
    this.child.stdin.write(`${JSON.stringify(job)}\n`);
    this.lines = [];
    this.stderr = '';
    this.lastSaved = null;
    this.waiters = [];
    this.child.stderr.setEncoding('utf8').on('data', (chunk) => { this.stderr += chunk; });
    const output = readline.createInterface({ input: this.child.stdout });
    output.on('line', (line) => {
      this.lines.push(line);
      if (line.startsWith('saved ')) this.lastSaved = Number(line.slice('saved '.length));
      this.waiters = this.waiters.filter((waiter) => !waiter(line));
    });
    // Resolves once the process has ended and everything it printed has been read.
    this.exited = Promise.all([
      new Promise((resolve) => output.once('close', resolve)),
      new Promise((resolve) => this.child.once('exit', (code, signal) => resolve({ code, signal }))),
    ]).then(([, status]) => {
      for (const waiter of this.waiters) waiter(null);
      return status;
    });
    this.ready = this.waitFor('ready');
    this.ready.catch(() => {});  // reported to whoever awaits it
  }

  // The first line that starts with word, without the word; rejects if the
  // process ends first.
  waitFor(word) {
    const seen = this.lines.find((line) => line.split(' ')[0] === word);
    if (seen !== undefined) return Promise.resolve(seen.slice(word.length + 1));
    return new Promise((resolve, reject) => {
      this.waiters.push((line) => {
        if (line === null) {
          reject(new Error(`the worker ended before "${word}": ${this.describe()}`));
          return true;
        }
        if (line.split(' ')[0] !== word) return false;
        resolve(line.slice(word.length + 1));
        return true;
      });
    });
  }

  go() {
    this.child.stdin.write('go\n');
  }

  kill() {
    this.child.kill('SIGKILL');
    return this.exited;
  }

  // What the worker said went wrong, for an assertion message.
  describe() {
    return [...this.lines.filter((line) => /^(failed|found null)/.test(line)), this.stderr].join('\n');
  }
}

// Starts every job, waits until all have loaded the module, then releases
// them together and waits for all to end.
async function runTogether(jobs) {
  const workers = jobs.map((job) => new Worker({ ...job, waitForGo: true }));
  await Promise.all(workers.map((worker) => worker.ready));
  for (const worker of workers) worker.go();
  const statuses = await Promise.all(workers.map((worker) => worker.exited));
  return workers.map((worker, index) => ({ worker, ...statuses[index] }));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { Worker, runTogether, sleep };
