'use strict';
// The words and the --json value of a folder sync's report.
const { escaped } = require('./safe-text');
const { snakeKeys } = require('./json-keys');

const reasons = {
  does_not_load: 'does not load (not a sealed copy of a database)',
  other_passphrase: 'sealed under another passphrase',
  half_written: 'half-written or damaged',
};

const changeKinds = ['added', 'changed', 'removed', 'conflicts'];

function copyLine(line) {
  const who = `${escaped(line.deviceName)} (${line.device})${line.conflictCopy ? `, conflict copy ${escaped(line.file)}` : ''}`;
  if (line.status === 'unchanged') return `  ${who}: unchanged`;
  if (line.status === 'skipped') return `  ${who}: skipped, ${reasons[line.reason] ?? line.reason}`;
  const changes = changeKinds.filter((kind) => line[kind].length)
    .map((kind) => `${kind}: ${line[kind].map(escaped).join(', ')}`);
  return `  ${who}: merged${changes.length ? `; ${changes.join('; ')}` : ', nothing new'}`;
}

function syncWords(db, report) {
  const lines = [`Synced "${db}" as device ${escaped(report.deviceName)} (${report.device}).`];
  if (report.copies.length === 0) lines.push('  No other device has a copy in the folder yet.');
  lines.push(...report.copies.map(copyLine));
  lines.push(report.published ? `Wrote this device's copy ${escaped(report.file)}.` : "This device's copy already holds every change made here.");
  if (report.committed !== undefined) {
    lines.push(report.committed ? 'Committed it.' : 'Nothing to commit.');
    if (report.pushed) lines.push('Pushed.');
  }
  return lines.join('\n');
}

function syncValue(db, report) {
  return snakeKeys({ database: db, ...report });
}

module.exports = { syncWords, syncValue, reasons };
