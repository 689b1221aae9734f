'use strict';
// vault completion: scripts generated from the command tree, loaded into
// the real shells, complete every command and each command's options.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const { device, inTerminal, vaultScript, onTerminal } = require('./cli-support');
const { skipOnWindows } = require('./support');

// The scripts are loaded into bash, fish and zsh.
const withShells = skipOnWindows('the completion scripts are for bash, fish and zsh, Unix shells');

// The scripts run `vault`: here, the client of this checkout.
const vaultFunction = { bash: `vault() { '${process.execPath}' '${vaultScript}' "$@"; }; `,
  fish: `function vault; '${process.execPath}' '${vaultScript}' $argv; end; ` };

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
  const code = `${vaultFunction.bash}source '${file}'; COMP_WORDS=(${words.map((word) => `'${word}'`).join(' ')}); ` +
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

test('bash and fish complete the database a command names from the storage directory, without a passphrase', withShells, () => {
  const dev = device();
  for (const name of ['personal', 'team/shared db']) {
    assert.equal(dev.run(['init', name], { lines: ['pass'] }).status, 0);
  }
  const file = script(dev, 'bash');
  assert.deepEqual(bashOffers(dev, file, ['vault', 'list', '']), ['personal', 'team/shared\\ db']);
  assert.deepEqual(bashOffers(dev, file, ['vault', '--passphrase-fd', '3', 'show', 'te']), ['team/shared\\ db']);
  assert.deepEqual(bashOffers(dev, file, ['vault', 'generate', '--length', 'p']), []);
  assert.ok(!bashOffers(dev, file, ['vault', 'show', 'personal', '']).includes('personal'), 'an entry offered as a database');
  const fishFile = script(dev, 'fish');
  const fishOffers = (line) => shellRun(dev, 'fish', ['-c', `${vaultFunction.fish}source '${fishFile}'; complete -C '${line}'`])
    .split('\n').filter(Boolean).map((offer) => offer.split('\t')[0]).sort();
  assert.deepEqual(fishOffers('vault rm '), ['personal', 'team/shared db']);
  assert.deepEqual(fishOffers('vault --json clip p'), ['personal']);
  assert.deepEqual(fishOffers('vault clip personal '), []);
});

test('in vault shell, Tab completes commands and the entry names of the open database', onTerminal, async () => {
  const dev = device();
  assert.equal(dev.run(['init', 'personal'], { lines: ['pass'] }).status, 0);
  for (const entry of ['mail', 'web shop', 'web mail']) {
    assert.equal(dev.run(['add', 'personal', entry, '--username', `user of ${entry}`], { lines: ['pass'] }).status, 0);
  }
  await inTerminal(dev, ['shell', 'personal'], {}, async (terminal) => {
    await terminal.answer('Passphrase for personal: ', 'pass');
    await terminal.waitFor('personal> ');
    terminal.text('sh');
    terminal.keys('Tab');
    terminal.text('ma');
    terminal.keys('Tab');
    await terminal.waitFor('personal> show mail ');
    terminal.keys('Enter');
    await terminal.waitFor(/username {2}user of mail/);
    terminal.text('show we');
    terminal.keys('Tab');
    await terminal.waitFor("personal> show 'web ");
    terminal.keys('Tab');
    await terminal.waitFor(/web mail {2}web shop\npersonal> show 'web$/m);
    terminal.text('s');
    terminal.keys('Tab');
    await terminal.waitFor("personal> show 'web shop' ");
    terminal.keys('Enter');
    await terminal.waitFor(/username {2}user of web shop/);
    terminal.text('exit');
    terminal.keys('Enter');
    assert.equal(await terminal.exitCode(), 0);
  });
});
