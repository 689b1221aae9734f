'use strict';
const { fieldValue, shownValue } = require('../entry-view');
const { escaped, escapedLines } = require('../safe-text');

const masked = '******** (--show-password shows it)';

function labelled(lines, label, text) {
  const [first, ...more] = escapedLines(text);
  lines.push(`  ${label.padEnd(9)} ${first}`);
  for (const line of more) lines.push(`  ${''.padEnd(9)} ${line}`);
}

// The entry in lines for people: every field escaped, secrets masked unless asked.
function describe(entry, output, showSecrets) {
  const lines = [output.bold(escaped(entry.name))];
  labelled(lines, 'username', entry.username);
  labelled(lines, 'password', showSecrets ? entry.password : masked);
  for (const url of entry.urls) labelled(lines, 'url', url);
  if (entry.otp) labelled(lines, 'otp', showSecrets ? entry.otp : masked);
  if (entry.tags.length) lines.push(`  ${'tags'.padEnd(9)} ${entry.tags.map(escaped).join(', ')}`);
  for (const { name, value, hidden } of entry.fields) {
    const [first, ...more] = hidden && !showSecrets ? [masked] : escapedLines(value);
    lines.push(`  ${escaped(name)}${hidden ? ' (hidden)' : ''}: ${first}`);
    for (const line of more) lines.push(`  ${''.padEnd(9)} ${line}`);
  }
  labelled(lines, 'notes', entry.notes);
  return lines.join('\n');
}

function register(kit) {
  kit.action(kit.vaultCommand('show')
    .description('show one entry: username, urls, tags, fields and notes; the password, the one-time code\'s ' +
      'secret and hidden fields only with --show-password')
    .argument('<entry>', 'entry name')
    .option('--show-password', 'show the password, the one-time code\'s secret and hidden fields too')
    .option('--field <field>', 'print only this field, as it is in a pipe (escaped on a terminal): username, ' +
      'password, notes, urls, otp, tags (lists one a line) or a custom field\'s name'),
  async ({ open, output, io }, [entryName], options) => {
    const entry = await (await open()).entry(entryName);
    if (options.field) {
      const value = fieldValue(entry, entryName, options.field);
      output.result(io.stdout.isTTY ? escapedLines(value).join('\n') : value, { [options.field]: value });
    } else {
      output.result(describe(entry, output, options.showPassword), shownValue(entry, options.showPassword));
    }
  });
}

module.exports = { register };
