'use strict';
// The large texts that a saving process writes, one per generation, so that a
// reader can tell a whole text of some generation from anything else.

const separator = ':';

// generation, the separator, then body repeated (and cut) to size characters in all.
function textOf(generation, size, body = 'g') {
  const head = `${generation}${separator}`;
  return head + body.repeat(Math.ceil(size / body.length)).slice(0, size - head.length);
}

// The generation of a text that is whole, or null.
function generationOf(text, size, body = 'g') {
  const generation = Number.parseInt(text.slice(0, text.indexOf(separator)), 10);
  return Number.isInteger(generation) && text === textOf(generation, size, body) ? generation : null;
}

// The entries of a database after generations 1..count of entry saves.
function entriesAfter(count) {
  const names = ['bulk'];
  for (let generation = 1; generation <= count; generation += 1) names.push(`e${generation}`);
  return names.sort();
}

module.exports = { textOf, generationOf, entriesAfter };
