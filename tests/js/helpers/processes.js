'use strict';
// Starts worker.js processes and follows what they print.
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');

const workerScript = path.join(__dirname, 'worker.js');

class Worker {
  constructor(job) {
    // The child inherits the environment, and with it the test file's storage root.
    this.child = spawn(process.execPath, [workerScript], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdin.write(`${JSON.stringify(job)}\n`);
    if (!job.waitForGo) this.child.stdin.end();
    this.lines = [];
    this.stderr = '';
    this.lastSaved = null;
    this.child.stderr.setEncoding('utf8').on('data', (chunk) => { this.stderr += chunk; });
    const output = readline.createInterface({ input: this.child.stdout });
    let announceReady;
    this.ready = new Promise((resolve, reject) => {
      announceReady = resolve;
      this.child.once('exit', () => reject(new Error(`worker ended before it was ready: ${this.describe()}`)));
    });
    output.on('line', (line) => {
      this.lines.push(line);
      if (line === 'ready') announceReady();
      if (line.startsWith('saved ')) this.lastSaved = Number(line.slice(6));
    });
    // Resolves once the process has ended and everything it printed has been read.
    this.exited = Promise.all([
      new Promise((resolve) => output.once('close', resolve)),
      new Promise((resolve) => this.child.once('exit', (code, signal) => resolve({ code, signal }))),
    ]).then(([, status]) => status);
  }

  go() {
    this.child.stdin.end('go\n');
  }

  kill() {
    this.child.kill('SIGKILL');
    return this.exited;
  }

  // What went wrong, for an assertion message.
  describe() {
    return `${this.lines.filter((line) => line.startsWith('failed')).join('\n')}\n${this.stderr}`;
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
