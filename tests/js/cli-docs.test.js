'use strict';
// docs/cli.md and `vault --help` say the same, line by line: every command
// with its usage and options, and every exit code with its meaning.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { device } = require('./cli-support');
const { buildProgram } = require('../../lib/cli/main');
const { reference } = require('../../lib/cli/reference');

const docs = fs.readFileSync(path.join(__dirname, '..', '..', 'docs', 'cli.md'), 'utf8');
const section = /<!-- reference -->\n([^]*)\n<!-- end of reference -->/.exec(docs)[1];

function help(dev, args) {
  const result = dev.run([...args, '--help']);
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

// The "name usage" of each command in the help's command list (descriptions wrap onto indented lines).
function helpCommands(text) {
  const list = /\nCommands:\n([^]*?)\n\n/.exec(text)[1];
  return list.split('\n').filter((line) => /^ {2}\S/.test(line))
    .map((line) => line.trim().split(/ {2,}/)[0].replace(' [options]', ''))
    .filter((usage) => !usage.startsWith('help '));
}

test('the reference section of docs/cli.md is the command tree as it is', () => {
  const program = buildProgram({ stdout: process.stdout, stderr: process.stderr, env: {} }, {});
  assert.equal(section, reference(program));
});

test('every command, option and exit code of vault --help is in docs/cli.md, and nothing else', () => {
  const dev = device();
  const top = help(dev, []);
  const commands = helpCommands(top);
  const headings = [...section.matchAll(/^### `vault (.*)`$/gm)].map((match) => match[1]);
  assert.deepEqual(headings, commands);
  for (const usage of commands) {
    const name = usage.split(' ')[0];
    const flags = [...help(dev, [name]).matchAll(/^ {2}(?:-\w, )?(--[\w-]+(?: <[\w-]+>)?)/gm)]
      .map((match) => match[1]).filter((flag) => flag !== '--help');
    const part = section.split(/^### /m).find((block) => block.startsWith(`\`vault ${usage}\``));
    const documented = [...part.matchAll(/^\| `(?:-\w, )?(--[^`]+)` \|/gm)].map((match) => match[1]);
    assert.deepEqual(documented, flags, name);
  }
  const helpCodes = [...top.matchAll(/^ {2}( {0,2}\d+) {2}(.*)$/gm)].map((match) => `| ${match[1].trim()} | ${match[2]} |`);
  const docCodes = section.slice(section.indexOf('### Exit codes')).split('\n').filter((line) => /^\| \d+ \|/.test(line));
  assert.deepEqual(docCodes, helpCodes);
});
