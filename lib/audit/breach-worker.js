'use strict';
// The breach file's binary searches on a thread of their own, beside the
// strength scores: the counts of the hashes it is given, in their order.
const { parentPort, workerData } = require('node:worker_threads');
const { breachCounts } = require('./breach-file');

try {
  parentPort.postMessage({ counts: breachCounts(workerData.path, workerData.hashes) });
} catch (error) {
  parentPort.postMessage({ failure: { message: error.message, code: error.code } });
}
