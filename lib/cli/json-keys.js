'use strict';
// The client's JSON names its members in snake_case, as every command has;
// the vault API's reports name theirs in camelCase. Only member names change:
// values (entry names, device names) are data and stay as they are.
function snakeCase(name) {
  return name.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

function snakeKeys(value) {
  if (Array.isArray(value)) return value.map(snakeKeys);
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(Object.entries(value).map(([name, member]) => [snakeCase(name), snakeKeys(member)]));
}

module.exports = { snakeKeys };
