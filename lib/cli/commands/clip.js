'use strict';
// clip: an entry's password to the clipboard, cleared after a while if the
// clipboard still holds it. The command waits for that; Ctrl-C, SIGTERM and
// a closing terminal (SIGHUP) clear at once.
const { InvalidArgumentError } = require('commander');
const { CliError, exitCodes } = require('../exit-codes');
const { Clipboard } = require('../clipboard');
const { escaped } = require('../safe-text');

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
    .option('--timeout <seconds>', 'clear the clipboard after this long (0: never)', parseSeconds, 20),
  async ({ open, output, io, shell, passphrases }, [entryName], options) => {
    const clipboard = Clipboard.find(io.env);
    const { password } = await (await open()).entry(entryName);
    await clipboard.copy(password);
    const after = options.timeout ? `; it is cleared in ${options.timeout} s` : '';
    output.note(`Copied the password of "${escaped(entryName)}" to the clipboard (${clipboard.name})${after}.`);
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
