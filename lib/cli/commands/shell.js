'use strict';
// shell: one database opened once, then commands typed one a line (the
// commands of vault without the database argument) until exit, Ctrl-D, or
// the idle time. Lines are kept nowhere: there is no history file.
const { InvalidArgumentError } = require('commander');
const { commandWords } = require('../command-words');

function parseMinutes(text) {
  const minutes = Number(text);
  if (!/^\d+(\.\d+)?$/.test(text) || minutes <= 0 || minutes > 720) {
    throw new InvalidArgumentError('expected minutes, more than 0 and at most 720.');
  }
  return minutes;
}

// Resolves to the next line, or to null at the end of input or when idle.
function nextLine(passphrases, prompt, idleMs) {
  let timer;
  const idle = new Promise((resolve) => { timer = setTimeout(() => resolve({ idle: true }), idleMs); });
  const line = passphrases.askText(prompt).then((text) => ({ text }), (error) => ({ error }));
  return Promise.race([idle, line]).finally(() => clearTimeout(timer));
}

function register(kit) {
  if (kit.shell) return;
  kit.action(kit.vaultCommand('shell')
    .description('open a database once and type its commands (list, show <entry>, ...) until exit or the idle time')
    .option('--idle <minutes>', 'lock and end after this long without a command', parseMinutes, 5),
  async (context, args, options) => {
    // Required here: main.js requires this module.
    const { runCommandLine } = require('../main');
    const { db, open, passphrases, io, output } = context;
    const idleMs = Math.max(1, Math.round(options.idle * 60 * 1000));
    const vault = await open({ idleTimeout: idleMs });
    const pending = new Set();
    const shell = {
      db,
      vault,
      passphrases,
      later(work, ms) {
        const timer = setTimeout(() => { pending.delete(entry); work(); }, ms);
        const entry = { timer, work };
        pending.add(entry);
      },
    };
    output.note(`Opened "${db}". Type help for the commands, exit or Ctrl-D to end; it locks after ${options.idle} min idle.`);
    try {
      for (;;) {
        const { text, error, idle } = await nextLine(passphrases, `${db}> `, idleMs);
        if (idle) { output.note(`Locked "${db}" after ${options.idle} min without a command.`); break; }
        if (error && error.code === 'interrupted') continue;
        if (error) throw error;
        if (text === null || /^\s*(exit|quit)\s*$/.test(text)) break;
        let words;
        try {
          words = commandWords(text);
        } catch (failure) {
          output.error(failure);
          continue;
        }
        if (words.length) await runCommandLine(words, io, {}, shell);
        if (vault.locked) {
          output.note(`"${db}" is locked (its maximum age, or another program sealed it anew): open it again.`);
          break;
        }
      }
    } finally {
      vault.lock();
      for (const { timer, work } of pending) { clearTimeout(timer); await work(); }
    }
  });
}

module.exports = { register };
