'use strict';
// The two texts that carry a database to another device: its salt and its
// sealed content, as `vault export` writes them (or as --json writes them).
const { CliError, exitCodes } = require('./exit-codes');

function formatSyncTexts({ salt, content }) {
  return `salt: ${salt}\ncontent: ${content}\n`;
}

function parseSyncTexts(text) {
  const trimmed = text.trim();
  let texts = {};
  if (trimmed.startsWith('{')) {
    try {
      texts = JSON.parse(trimmed);
    } catch {
      texts = {};
    }
  } else {
    for (const line of trimmed.split(/\r?\n/)) {
      const match = /^\s*(salt|content)\s*:\s*(\S*)\s*$/.exec(line);
      if (match) texts[match[1]] = match[2];
    }
  }
  const { salt, content } = texts;
  if (typeof salt !== 'string' || typeof content !== 'string' || !salt || !content) {
    throw new CliError(exitCodes.badInput, 'bad_sync_texts',
      'The input does not hold the sync texts: expected a "salt:" and a "content:" line as vault export writes them.');
  }
  return { salt, content };
}

module.exports = { formatSyncTexts, parseSyncTexts };
