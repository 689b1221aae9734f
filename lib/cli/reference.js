'use strict';
// The command reference of docs/cli.md, in Markdown, from the same command
// tree and exit-code table that `vault --help` prints; a test keeps the two alike.
const { exitCodeMeanings } = require('./exit-codes');

const cell = (text) => text.replace(/\|/g, '\\|');

function optionRow(option) {
  const extra = [option.argChoices && `one of ${option.argChoices.join(', ')}`,
    option.defaultValue !== undefined && typeof option.defaultValue !== 'boolean'
      && `default ${option.defaultValueDescription || option.defaultValue}`].filter(Boolean);
  return `| \`${cell(option.flags)}\` | ${cell(option.description)}${extra.length ? ` (${extra.join('; ')})` : ''} |`;
}

// A heading, the description and a table of options, as blocks between blank lines.
function commandSection(command) {
  const usage = command.usage().replace(/^\[options\] ?/, '');
  const blocks = [`### \`vault ${command.name()}${usage ? ` ${usage}` : ''}\``, command.description()];
  const options = command.options.filter((option) => !option.hidden);
  if (options.length) blocks.push(['| Option | |', '|---|---|', ...options.map(optionRow)].join('\n'));
  return blocks.join('\n\n');
}

function reference(program) {
  const codes = ['| Code | Meaning |', '|---|---|',
    ...exitCodeMeanings.map(([code, meaning]) => `| ${code} | ${cell(meaning)} |`)].join('\n');
  return [...program.commands.map(commandSection), '### Exit codes', codes].join('\n\n');
}

module.exports = { reference };
