'use strict';
// The file names of device copies in a synced folder:
//   <database>~<device name>~<device id><conflict mark>.vault
// The device id (16 hexadecimal digits) says whose copy it is; the conflict
// mark is what a sync tool puts before the extension of a copy it could not
// place: Syncthing's ".sync-conflict-<date>-<time>-<id>", Nextcloud's and
// Dropbox's " (… conflicted copy …)", OneDrive's "-<host name>". A conflict
// copy of a conflict copy carries one mark after the other.
const extension = '.vault';

const conflictMark = new RegExp(`^(?:${[
  /\.sync-conflict-\d{8}-\d{6}-[0-9A-Za-z]{7}/,
  / \([^()]*conflict(?:ed)? copy[^()]*\)/,
  /-[0-9A-Za-z][0-9A-Za-z-]{0,62}/,
].map((mark) => mark.source).join('|')})+$`, 'i');

// Letters, digits, dot, dash and underscore; anything else becomes "_".
function plain(text) {
  return text.replace(/[^0-9A-Za-z._-]/g, '_');
}

// The database part: its name without the leading separator, "." between directories.
function databasePart(name) {
  return plain(name.replace(/^[/\\]+/, '').split(/[/\\]+/).join('.')) || 'database';
}

function deviceLabel(name) {
  return plain(name).slice(0, 40) || 'device';
}

function copyName(databaseName, device) {
  return `${databasePart(databaseName)}~${deviceLabel(device.name)}~${device.id}${extension}`;
}

function escaped(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// { name, id, conflict } of a device copy of the database, null for any other file.
function parse(databaseName, fileName) {
  const match = new RegExp(`^${escaped(databasePart(databaseName))}~([^~]*)~([0-9a-f]{16})(.*)\\${extension}$`, 's')
    .exec(fileName);
  if (!match) return null;
  const [, name, id, mark] = match;
  if (mark !== '' && !conflictMark.test(mark)) return null;
  return { name, id, conflict: mark !== '' };
}

// Temporary files start with a dot, which no copy does and sync tools leave alone or skip.
function temporaryName(fileName, unique) {
  return `.${fileName}.${unique}.tmp`;
}

function isTemporaryOf(fileName, ownFile) {
  return fileName.startsWith(`.${ownFile}.`) && fileName.endsWith('.tmp');
}

module.exports = { copyName, parse, temporaryName, isTemporaryOf, deviceLabel };
