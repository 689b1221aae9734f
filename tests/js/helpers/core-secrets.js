'use strict';
// The secrets of a session that the core-dump test searches for, made from a
// seed by both the session and the test, so that no file, argument or pipe
// ever carries them. Each is a run of CJK characters: V8 keeps such strings
// in UTF-16, so their UTF-8 bytes can only come from the native module. The
// usernames are 4 characters (12 bytes of UTF-8), short enough to live inside
// a string object, on the stack of whatever held one; the rest are 12.
function coreSecrets(seed) {
  let state = (seed >>> 0) || 1;
  const next = () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state;
  };
  const secret = (length) => String.fromCharCode(...Array.from({ length }, () => 0x4E00 + (next() % 0x5000)));
  const names = Object.fromEntries(['syncDb', 'asyncDb', 'syncData', 'asyncData', 'vaultDb', 'remoteDb',
    'idleDb', 'ageDb']
    .map((label) => [label, `/core-${label}-${seed}`]));
  const secrets = {};
  for (const label of ['syncPassphrase', 'asyncPassphrase', 'syncPassword', 'syncEdited',
    'asyncPassword', 'asyncEdited', 'syncNotes', 'asyncNotes', 'syncData', 'asyncData',
    // The vault's: a session that is locked by lock(), one by its idle time, one by its age.
    'vaultPassphrase', 'vaultNewPassphrase', 'vaultUsername', 'vaultPassword', 'vaultEdited', 'vaultNotes',
    'vaultManyPassword', 'remotePassword', 'idlePassphrase', 'idleUsername', 'idlePassword',
    'agePassphrase', 'ageUsername', 'agePassword']) {
    secrets[label] = secret(label.endsWith('Username') ? 4 : 12);
  }
  return { names, secrets };
}

module.exports = { coreSecrets };
