'use strict';
// `vault audit`: the vault's audit of its passwords (weak, reused, unchanged
// too long, and breached when a Pwned Passwords file is given), as names and
// reasons. No password is ever printed.
const { InvalidArgumentError, Option } = require('commander');
const { escaped } = require('../safe-text');
const { snakeKeys } = require('../json-keys');

function parseDays(text) {
  if (!/^\d+$/.test(text)) throw new InvalidArgumentError('expected a whole number of days.');
  return Number(text);
}

function parseScore(text) {
  if (!/^[0-4]$/.test(text)) throw new InvalidArgumentError('expected a score from 0 to 4.');
  return Number(text);
}

const plural = (count, one, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;

function reportLines(report, { maxAge, minScore, breachFile }) {
  const lines = [`Audited ${plural(report.entries, 'entry', 'entries')} (${plural(report.distinctPasswords, 'distinct password')}).`];
  const section = (title, items, line) => {
    lines.push(`${title}: ${items.length}`);
    for (const item of items) lines.push(`  ${line(item)}`);
  };
  section(`Weak (zxcvbn score below ${minScore} of 4)`, report.weak, ({ name, score }) => `${escaped(name)}  score ${score}`);
  section('Reused (entries sharing one password)', report.reused, (names) => names.map(escaped).join(', '));
  section(`Unchanged for more than ${plural(maxAge, 'day')}`, report.old,
    ({ name, passwordChanged, days }) => `${escaped(name)}  since ${passwordChanged.slice(0, 10)} (${plural(days, 'day')})`);
  if (report.breached) {
    section('Breached (in the breach file)', report.breached,
      ({ name, count }) => `${escaped(name)}  seen ${count.toLocaleString('en-US')} ${count === 1 ? 'time' : 'times'}`);
  } else if (!breachFile) {
    lines.push('Breached: not checked (give --breach-file with a Pwned Passwords file)');
  }
  if (report.withoutPassword.length) lines.push(`Without a password (not audited): ${report.withoutPassword.length}`);
  return lines.join('\n');
}

function register(kit) {
  kit.action(kit.vaultCommand('audit')
    .description('list the entries whose passwords are weak, reused, unchanged too long or breached')
    .addOption(new Option('--max-age <days>', 'a password set longer ago than this is reported').default(365)
      .argParser(parseDays))
    .addOption(new Option('--min-score <n>', 'a password that zxcvbn scores below this (0-4) is weak').default(3)
      .argParser(parseScore))
    .option('--breach-file <path>', 'a Pwned Passwords file (SHA-1, sorted by hash) to look each password up in, offline'),
  async ({ open, output }, args, options) => {
    const vault = await open();
    const report = await vault.audit({ maxAgeDays: options.maxAge, minScore: options.minScore, breachFile: options.breachFile });
    output.result(reportLines(report, options), snakeKeys(report));
  });
}

module.exports = { register };
