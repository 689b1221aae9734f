'use strict';
// The large texts that a saving process writes, one per generation, so that a
// reader can tell a whole text of some generation from anything else.

const separator = ':';

function textOf(generation, size) {
  const head = `${generation}${separator}`;
  return head + 'g'.repeat(size - head.length);
}

// The generation of a text that is whole, or null.
function generationOf(text, size) {
  const generation = Number.parseInt(text.slice(0, text.indexOf(separator)), 10);
  return Number.isInteger(generation) && text === textOf(generation, size) ? generation : null;
}

module.exports = { textOf, generationOf };
