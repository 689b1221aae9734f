'use strict';
// The non-blocking entry point, `require('bridge/async')`: the 14 functions of
// the native module bridge_async, each returning a Promise, with its work on
// the host's thread pool.
//
// Calls that name the same database or data file run one after another in
// the order they were made, in one queue with bridge/vault's (lib/queue.js):
// each waits until the call before it on that name has settled. Calls on
// different names, and generatePassword, which names nothing, run side by side.
const native = require('./native').load('bridge_async');
const { enqueue } = require('./queue');

const unnamed = new Set(['generatePassword']);

function queued(name, call) {
  if (unnamed.has(name)) return call;
  // A first argument that is no string is refused by the native checks at once.
  return (...args) => (typeof args[0] === 'string'
    ? enqueue(args[0], () => call(...args))
    : call(...args));
}

module.exports = Object.fromEntries(
  Object.entries(native).map(([name, call]) => [name, queued(name, call)]));
