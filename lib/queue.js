'use strict';
// One queue per database or data file name for the whole process: calls of
// `bridge/async` and `bridge/vault` on one name start one after another, in
// the order they were made, each once the one before it has settled.

// Names that denote the same file share one queue: both separators and
// repeated separators are the same to the storage location.
function queueKey(name) {
  return name.replace(/[\\/]+/g, '/');
}

// The promise that settles when the last call queued on a key has settled.
const tails = new Map();

// Runs start() after every call queued before it on name; its promise.
function enqueue(name, start) {
  const key = queueKey(name);
  const previous = tails.get(key);
  const outcome = previous === undefined ? start() : previous.then(start);
  const tail = outcome.then(() => {}, () => {});
  tails.set(key, tail);
  tail.then(() => {
    if (tails.get(key) === tail) tails.delete(key);
  });
  return outcome;
}

module.exports = { enqueue, queueKey };
