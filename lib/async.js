'use strict';
// The non-blocking entry point, `require('bridge/async')`: the 14 functions of
// the native module bridge_async, each returning a Promise, with its work on
// the host's thread pool.
//
// Calls that name the same database or data file run one after another in
// the order they were made: each waits until the call before it on that name
// has settled. Calls on different names, and generatePassword, which names
// nothing, run side by side.
const native = require('./native').load('bridge_async');

// Names that denote the same file share one queue: both separators and
// repeated separators are the same to the storage location.
function queueKey(name) {
  return name.replace(/[\\/]+/g, '/');
}

// The promise that settles when the last call queued on a key has settled.
const tails = new Map();

function enqueue(key, start) {
  const previous = tails.get(key);
  const outcome = previous === undefined ? start() : previous.then(start);
  const tail = outcome.then(() => {}, () => {});
  tails.set(key, tail);
  tail.then(() => {
    if (tails.get(key) === tail) tails.delete(key);
  });
  return outcome;
}

const unnamed = new Set(['generatePassword']);

function queued(name, call) {
  if (unnamed.has(name)) return call;
  // A first argument that is no string is refused by the native checks at once.
  return (...args) => (typeof args[0] === 'string'
    ? enqueue(queueKey(args[0]), () => call(...args))
    : call(...args));
}

module.exports = Object.fromEntries(
  Object.entries(native).map(([name, call]) => [name, queued(name, call)]));
