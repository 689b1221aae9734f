'use strict';
// clip: an entry's password to the clipboard, cleared after a while if the
// clipboard still holds it. The command waits for that; Ctrl-C clears at once.
const { InvalidArgumentError } = require('commander');
const { CliError, exitCodes } = require('../exit-codes');
const { Clipboard } = require('../clipboard');
const { escaped } = require('../safe-text');

function parseSeconds(text) {
  if (!/^\d+$/.test(text) || Number(text) > 86400) throw new InvalidArgumentError('expected whole seconds, 0 to 86400.');
  return Number(text);
}

// Resolves to the signal that ended the wait (Ctrl-C, SIGTERM), or null when the time is up.
function waitOrSignal(ms) {
  return new Promise((resolve) => {
    const done = (signal) => {
      clearTimeout(timer);
      process.off('SIGINT', done);
      process.off('SIGTERM', done);
      resolve(signal ?? null);
    };
    const timer = setTimeout(done, ms);
    process.once('SIGINT', done);
    process.once('SIGTERM', done);
  });
}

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
    const clear = async () => clipboard.clearIf(password);
    if (shell) {
      // The shell goes on; the clipboard is cleared when the time is up, or when the shell ends.
      shell.later(clear, options.timeout * 1000);
      return output.result('', { entry: entryName, copied: true });
    }
    // The terminal leaves raw mode, so that Ctrl-C is a signal this wait hears.
    passphrases.close();
    const signal = await waitOrSignal(options.timeout * 1000);
    const cleared = await clear();
    output.note(cleared ? 'Cleared the clipboard.' : 'The clipboard holds something else now: left as it is.');
    if (signal) throw new CliError(exitCodes.interrupted, 'interrupted', 'Interrupted.');
    return output.result('', { entry: entryName, copied: true, cleared });
  });
}

module.exports = { register };
