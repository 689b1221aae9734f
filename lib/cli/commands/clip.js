'use strict';
// clip: an entry's password to the clipboard, cleared after a while if the
// clipboard still holds it. The command waits for that; Ctrl-C, SIGTERM and
// a closing terminal (SIGHUP) clear at once.
const { InvalidArgumentError, Option } = require('commander');
const { CliError, exitCodes } = require('../exit-codes');
const { Clipboard } = require('../clipboard');
const { escaped } = require('../safe-text');
const { fieldValue } = require('../entry-view');

function parseSeconds(text) {
  if (!/^\d+$/.test(text) || Number(text) > 86400) throw new InvalidArgumentError('expected whole seconds, 0 to 86400.');
  return Number(text);
}

// The signals that end the wait early; each would otherwise end the client
// with the password still on the clipboard.
const endingSignals = ['SIGINT', 'SIGTERM', 'SIGHUP'];

// Resolves to the signal that ended the wait, or null when the time is up.
function waitOrSignal(ms) {
  return new Promise((resolve) => {
    const done = (signal) => {
      clearTimeout(timer);
      for (const name of endingSignals) process.off(name, done);
      resolve(signal ?? null);
    };
    const timer = setTimeout(done, ms);
    for (const name of endingSignals) process.once(name, done);
  });
}

// What clip copies: the password, the current one-time code, or a field.
async function copiedValue(vault, entryName, options) {
  if (options.code) {
    const { code, validFor } = await vault.code(entryName);
    return { value: code, what: `the one-time code (valid for ${validFor} s more)` };
  }
  const entry = await vault.entry(entryName);
  if (!options.field) return { value: entry.password, what: 'the password' };
  return { value: fieldValue(entry, entryName, options.field), what: `the ${escaped(options.field)}` };
}

const clearedWords = {
  cleared: 'Cleared the clipboard.',
  empty: 'The clipboard was empty already.',
  other: 'The clipboard holds something else now: left as it is.',
};

function register(kit) {
  kit.action(kit.vaultCommand('clip')
    .description('copy an entry\'s password to the clipboard (wl-copy, xclip or xsel), ' +
      'cleared after --timeout seconds if it still holds it')
    .argument('<entry>', 'entry name')
    .option('--timeout <seconds>', 'clear the clipboard after this long (0: never)', parseSeconds, 20)
    .addOption(new Option('--code', 'copy the current one-time code instead').conflicts('field'))
    .option('--field <field>', 'copy this field instead (as show --field names them)'),
  async ({ open, output, io, shell, passphrases }, [entryName], options) => {
    const clipboard = Clipboard.find(io.env);
    const { value: password, what } = await copiedValue(await open(), entryName, options);
    await clipboard.copy(password);
    const after = options.timeout ? `; it is cleared in ${options.timeout} s` : '';
    output.note(`Copied ${what} of "${escaped(entryName)}" to the clipboard (${clipboard.name})${after}.`);
    if (!options.timeout) return output.result('', { entry: entryName, copied: true, cleared: false });
    const clear = () => clipboard.clearIf(password);
    if (shell) {
      // The shell goes on; the clipboard is cleared when the time is up, or when the shell ends.
      shell.later(clear, options.timeout * 1000);
      return output.result('', { entry: entryName, copied: true });
    }
    // The terminal leaves raw mode, so that Ctrl-C is a signal this wait hears.
    passphrases.close();
    const signal = await waitOrSignal(options.timeout * 1000);
    const outcome = await clear();
    output.note(clearedWords[outcome]);
    if (signal) throw new CliError(exitCodes.interrupted, 'interrupted', 'Interrupted.');
    return output.result('', { entry: entryName, copied: true, cleared: outcome === 'cleared' });
  });
}

module.exports = { register };
