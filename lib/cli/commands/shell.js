'use strict';
// shell: one database opened once, then commands typed one a line (the
// commands of vault without the database argument) until exit, Ctrl-D, or
// the idle time. Lines are kept nowhere: there is no history file.
const { InvalidArgumentError } = require('commander');
const { commandWords, lastWord, quotedWord } = require('../command-words');
const { hasUnsafe } = require('../safe-text');
const { exitCodes } = require('../exit-codes');

// Signals that would end the shell with work pending (a clipboard to clear).
const endingSignals = ['SIGINT', 'SIGTERM', 'SIGHUP'];

function parseMinutes(text) {
  const minutes = Number(text);
  if (!/^\d+(\.\d+)?$/.test(text) || minutes <= 0 || minutes > 720) {
    throw new InvalidArgumentError('expected minutes, more than 0 and at most 720.');
  }
  return minutes;
}

// Resolves to the next line, or to null at the end of input or when idle.
function nextLine(passphrases, prompt, idleMs, complete) {
  let timer;
  const idle = new Promise((resolve) => { timer = setTimeout(() => resolve({ idle: true }), idleMs); });
  const line = passphrases.askText(prompt, { complete }).then((text) => ({ text }), (error) => ({ error }));
  return Promise.race([idle, line]).finally(() => clearTimeout(timer));
}

const commonStart = (texts) => texts.reduce((common, text) => {
  let length = 0;
  while (length < common.length && common[length] === text[length]) length += 1;
  return common.slice(0, length);
});

// Tab in the shell: the first word from the commands, an option from the
// command's, any other word from the entry names of the open database.
function completer(commands, entryNames) {
  return (line) => {
    const { start, text } = lastWord(line);
    const before = commandWords(line.slice(0, start));
    const name = before.find((word) => !word.startsWith('-'));
    const command = commands.find((known) => known.name === name);
    let choices;
    if (name === undefined) choices = [...commands.map((known) => known.name), 'exit'];
    else if (text.startsWith('-')) choices = command ? command.flags : [];
    else choices = entryNames();
    const matching = choices.filter((choice) => choice.startsWith(text) && !hasUnsafe(choice)).sort();
    if (matching.length === 0) return null;
    const word = matching.length === 1 ? `${quotedWord(matching[0])} ` : quotedWord(commonStart(matching), { open: true });
    return { start, word: matching.length > 1 && commonStart(matching) === text ? line.slice(start) : word, choices: matching };
  };
}

function register(kit) {
  if (kit.shell) return;
  kit.action(kit.vaultCommand('shell')
    .description('open a database once and type its commands (list, show <entry>, ...) until exit or the idle time')
    .option('--idle <minutes>', 'lock and end after this long without a command', parseMinutes, 5),
  async (context, args, options) => {
    // Required here: main.js requires this module.
    const { runCommandLine, buildProgram } = require('../main');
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
    const finish = async () => {
      vault.lock();
      for (const entry of pending) {
        pending.delete(entry);
        clearTimeout(entry.timer);
        await entry.work();
      }
    };
    // A closing terminal or a signal ends the shell, but not before the clipboard is cleared.
    const endBySignal = () => { finish().finally(() => process.exit(exitCodes.interrupted)); };
    for (const name of endingSignals) process.on(name, endBySignal);
    passphrases.onInterrupt = endBySignal; // Ctrl-C typed while a command runs
    let entryNames = [];
    const commands = buildProgram(io, {}, shell).commands.map((command) => ({
      name: command.name(),
      flags: ['--help', '--json', ...command.options.map((option) => option.long).filter(Boolean)],
    }));
    const complete = completer(commands, () => entryNames);
    output.note(`Opened "${db}". Type help for the commands, exit or Ctrl-D to end; it locks after ${options.idle} min idle.`);
    try {
      for (;;) {
        entryNames = await vault.list().catch(() => []);
        const { text, error, idle } = await nextLine(passphrases, `${db}> `, idleMs, complete);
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
      for (const name of endingSignals) process.off(name, endBySignal);
      await finish();
    }
  });
}

module.exports = { register };
