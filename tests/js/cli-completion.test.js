'use strict';
// vault completion: scripts generated from the command tree, loaded into
// the real shells, complete every command and each command's options.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const { device } = require('./cli-support');
const { skipOnWindows } = require('./support');

// The scripts are loaded into bash, fish and zsh.
const withShells = skipOnWindows('the completion scripts are for bash, fish and zsh, Unix shells');

function script(dev, shell) {
  const result = dev.run(['completion', shell]);
  assert.equal(result.status, 0, result.stderr);
  fs.writeFileSync(dev.path(`completion.${shell}`), result.stdout);
  return dev.path(`completion.${shell}`);
}

function shellRun(dev, program, args) {
  const result = spawnSync(program, args, { env: dev.env, cwd: dev.home, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

// Words the bash completion offers for a command line (the last word being typed).
function bashOffers(dev, file, words) {
  const code = `source '${file}'; COMP_WORDS=(${words.map((word) => `'${word}'`).join(' ')}); ` +
    'COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vault; printf "%s\\n" "${COMPREPLY[@]}"';
  return shellRun(dev, 'bash', ['-c', code]).split('\n').filter(Boolean).sort();
}

test('bash completes commands and the options of the command being typed', withShells, () => {
  const dev = device();
  const file = script(dev, 'bash');
  assert.deepEqual(bashOffers(dev, file, ['vault', 'h']), ['history']);
  assert.deepEqual(bashOffers(dev, file, ['vault', 'r']), ['restore', 'rm']);
  assert.deepEqual(bashOffers(dev, file, ['vault', 'edit', 'db', 'site', '--ge']), ['--generate']);
  assert.deepEqual(bashOffers(dev, file, ['vault', '--json', 'show', 'db', 'x', '--show']), ['--show-password']);
  const all = bashOffers(dev, file, ['vault', '']);
  for (const command of ['add', 'clip', 'completion', 'edit', 'find', 'mv', 'passwd', 'shell', 'import-csv']) {
    assert.ok(all.includes(command), command);
  }
});

test('fish and zsh load their scripts and know every command', withShells, () => {
  const dev = device();
  const fishOffers = shellRun(dev, 'fish', ['-c', `source '${script(dev, 'fish')}'; complete -C 'vault '`]);
  const offered = fishOffers.split('\n').map((line) => line.split('\t')[0]);
  for (const command of ['add', 'history', 'restore', 'rm', 'mv', 'clip', 'shell']) assert.ok(offered.includes(command), command);
  const fishOptions = shellRun(dev, 'fish', ['-c', `source '${script(dev, 'fish')}'; complete -C 'vault clip db x --'`]);
  assert.match(fishOptions, /^--timeout$/m);
  const zshFile = script(dev, 'zsh');
  shellRun(dev, 'zsh', ['-n', zshFile]);
  const zshLoaded = shellRun(dev, 'zsh', ['-fc', `autoload -Uz compinit && compinit -u -d '${dev.path('zcompdump')}' && source '${zshFile}' && print -r -- $_comps[vault]`]);
  assert.equal(zshLoaded.trim(), '_vault');
});
