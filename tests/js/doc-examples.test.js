'use strict';
// Every code example of README.md and docs/ runs, so that a doc cannot drift
// from the module. Each fenced block names its language: js and sh blocks
// run, json blocks parse, and text (output samples, layouts) and mermaid are
// for reading only.
//
// A js block runs as a script in a project that installed the package, under
// a storage root of its own; its whole-line comments ("// ...") are the lines
// it prints, and it must print exactly those. An sh block runs line by line in
// bash (set -euo pipefail) in one working directory, as a person would type
// it in that project, each line succeeding: `vault` (and `npx --no-install
// vault`) is the client of the checkout, answering its prompts through a pipe
// as a person would type them (the database's passphrase; a typed password or
// note where the command asks for one; "list" in a shell); a line whose
// comment says "on the other device" runs under a second storage root; a
// clipboard tool stands in for a desktop's; `make` is a dry run in the
// checkout (running the quick start would run this test again).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { skipOnWindows } = require('./support');

const checkout = path.join(__dirname, '..', '..');

const documents = ['README.md', ...fs.readdirSync(path.join(checkout, 'docs')).filter((name) => name.endsWith('.md'))
  .map((name) => path.join('docs', name))];

// The fenced blocks of a markdown file: { language, code, line }.
function blocksOf(document) {
  const text = fs.readFileSync(path.join(checkout, document), 'utf8');
  return [...text.matchAll(/^```(.*)\n([^]*?)^```$/gm)].map((match) => ({
    language: match[1].trim(),
    code: match[2],
    line: text.slice(0, match.index).split('\n').length,
    where: `${document}:${text.slice(0, match.index).split('\n').length}`,
  }));
}

const blocks = documents.flatMap(blocksOf);
const ofLanguage = (language) => blocks.filter((block) => block.language === language);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-doc-examples-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

const project = path.join(scratch, 'project');
const bin = path.join(scratch, 'bin');
const answering = path.join(__dirname, 'helpers', 'answering-vault.js');
let prepared = false;

// Once, before the first example runs: a project with the package installed
// (a link to the checkout), the client's command with its prompts answered
// (helpers/answering-vault.js), and a clipboard tool that keeps the clipboard in a file.
function prepareProject() {
  if (prepared) return;
  prepared = true;
  fs.mkdirSync(path.join(project, 'node_modules', '.bin'), { recursive: true });
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'client', private: true }));
  fs.symlinkSync(checkout, path.join(project, 'node_modules', 'bridge'), 'dir');
  const command = `#!/bin/sh\nexec ${JSON.stringify(process.execPath)} ${JSON.stringify(answering)} "$@"\n`;
  fs.writeFileSync(path.join(bin, 'vault'), command, { mode: 0o755 });
  fs.writeFileSync(path.join(project, 'node_modules', '.bin', 'vault'), command, { mode: 0o755 });
  const board = path.join(scratch, 'clipboard');
  fs.writeFileSync(path.join(bin, 'xclip'), `#!/bin/sh
case "$*" in
  *-in*) cat > '${board}' ;;
  *-out*) cat '${board}' 2>/dev/null ;;
esac
`, { mode: 0o755 });
}

let roots = 0;
// The environment of a fresh device: HOME and storage root of its own.
function device() {
  roots += 1;
  const home = path.join(scratch, `home-${roots}`);
  fs.mkdirSync(home);
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'),
    PATH: `${bin}${path.delimiter}${process.env.PATH}`, DISPLAY: ':99',
    npm_config_cache: path.join(home, 'npm-cache'), npm_config_update_notifier: 'false' };
  for (const name of ['WAYLAND_DISPLAY', 'NO_COLOR', 'FORCE_COLOR', 'CI', 'npm_config_local_prefix']) delete env[name];
  return env;
}

test('every fenced block of README.md and docs/ names its language, one this test knows', () => {
  assert.ok(ofLanguage('js').length >= 4 && ofLanguage('sh').length >= 3, 'the examples were found');
  const unknown = blocks.filter((block) => !['js', 'sh', 'json', 'text', 'mermaid'].includes(block.language));
  assert.deepEqual(unknown.map((block) => `${block.where}: "${block.language}"`), []);
});

test('every json block parses', () => {
  for (const block of ofLanguage('json')) assert.doesNotThrow(() => JSON.parse(block.code), block.where);
});

test('every js example runs and prints the lines its whole-line comments give', skipOnWindows(
  'an example runs under a storage root of its own, which Windows does not give'), () => {
  prepareProject();
  ofLanguage('js').forEach((block, index) => {
    const expected = block.code.split('\n').filter((line) => line.startsWith('// ')).map((line) => line.slice(3));
    const file = path.join(project, `example-${index}.${/^import /m.test(block.code) ? 'mjs' : 'js'}`);
    fs.writeFileSync(file, block.code);
    const result = spawnSync(process.execPath, [file], { cwd: project, env: device(), encoding: 'utf8' });
    assert.equal(result.status, 0, `${block.where} failed:\n${block.code}\n${result.stderr}`);
    assert.deepEqual(result.stdout.split('\n').slice(0, -1), expected, `${block.where}:\n${block.code}\n${result.stderr}`);
  });
});

// What the sh examples read: a browser's CSV export and another device's sync texts.
function prepareFiles(directory) {
  fs.writeFileSync(path.join(directory, 'passwords.csv'),
    'name,url,username,password,note\nshop,https://shop.example,me,s3cret-shop,\n');
  const env = device();
  const run = (args) => {
    const result = spawnSync(process.execPath, [answering, ...args], { cwd: directory, env, encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    return result.stdout;
  };
  run(['init', 'personal']);
  run(['add', 'personal', 'forum', '--username', 'me']);
  fs.writeFileSync(path.join(directory, 'other-device.sync'), run(['export', 'personal']));
}

test('every sh example runs, line by line', skipOnWindows(
  'the examples are POSIX shell, and each device a storage root of its own'), () => {
  prepareProject();
  ofLanguage('sh').forEach((block, index) => {
    const directory = path.join(project, `session-${index}`);
    fs.mkdirSync(directory);
    prepareFiles(directory);
    const here = device();
    const otherDevice = device();
    const prelude = `set -euo pipefail\nmake() { command make --dry-run --no-print-directory -C ${JSON.stringify(checkout)} "$@" >/dev/null; }\n`;
    block.code.split('\n').forEach((line, offset) => {
      if (/^\s*(#.*)?$/.test(line)) return;
      const env = /#.*\bon the other device\b/.test(line) ? otherDevice : here;
      const result = spawnSync('bash', ['-c', prelude + line], { cwd: directory, env, encoding: 'utf8' });
      assert.equal(result.status, 0, `${block.where.split(':')[0]}:${block.line + offset + 1}: ${line}\n${result.stdout}${result.stderr}`);
    });
  });
});
