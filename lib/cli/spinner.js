'use strict';
// A spinner on standard error while slow work (a key derivation) runs; on
// anything but a terminal it stays silent and just waits for the work. The
// spinner owns its line: it clears it when the work ends, and also when the
// process ends or is interrupted in the middle. ora loads only where a
// spinner can be shown, on a terminal: runs in a pipe never load it.
const { colourEnabled } = require('./style');

const interruptedExitCode = 130;

function spinnerFor(stream, env) {
  const enabled = Boolean(stream.isTTY) && env.TERM !== 'dumb';
  const color = colourEnabled(stream, env) ? 'cyan' : false;
  // Loaded before any work starts, so that the spinner turns from its first moment.
  const ora = enabled ? require('ora') : null;

  return async function during(text, work) {
    if (!enabled) return work;
    // discardStdin stays off: the same terminal may be read for a passphrase next.
    // The cursor stays visible, so no exit hook has to bring it back.
    const spinner = ora({
      text, stream, color, isEnabled: true, discardStdin: false, hideCursor: false,
    }).start();
    const stop = () => spinner.stop();
    const interrupt = () => { stop(); process.exit(interruptedExitCode); };
    process.once('exit', stop);
    process.once('SIGINT', interrupt);
    try {
      return await work;
    } finally {
      process.off('exit', stop);
      process.off('SIGINT', interrupt);
      stop();
    }
  };
}

module.exports = { spinnerFor };
