'use strict';
// history and restore: the versions of an entry that the change log holds,
// and one of them made current again (a change like any other, so it merges).
const { CliError, exitCodes } = require('../exit-codes');
const { escaped } = require('../safe-text');
const { shownValue } = require('../entry-view');

const hidden = '********';

// "3" (as history numbers them, oldest first), or a record id or a start of
// one. A number of up to seven digits is always a version's number, never the
// start of an id: ids are hexadecimal, and a start that happened to match one
// would restore a version nobody asked for.
function pickVersion(versions, wanted, entryName) {
  const isNumber = /^\d{1,7}$/.test(wanted);
  const byNumber = isNumber && Number(wanted) >= 1 && Number(wanted) <= versions.length
    ? versions[Number(wanted) - 1] : null;
  const byId = isNumber ? [] : versions.filter((version) => String(version.id).startsWith(wanted));
  const picked = byNumber || (byId.length === 1 ? byId[0] : null);
  if (!picked) {
    throw new CliError(exitCodes.badInput, 'no_such_version', byId.length > 1
      ? `"${wanted}" starts more than one record id of "${escaped(entryName)}": give more of it.`
      : `"${escaped(entryName)}" has no version "${wanted}" (see its history).`);
  }
  return picked;
}

// The versions of an entry; exit 7 when the log holds none.
async function versionsOf(vault, entryName) {
  const versions = await vault.history(entryName);
  if (versions.length === 0) {
    throw new CliError(exitCodes.missingEntry, 'entry_does_not_exist', `There is no entry "${escaped(entryName)}", nor was there.`);
  }
  return versions;
}

function versionLines(versions, showPasswords) {
  return versions.map((version, index) => {
    const { username = '', password = '', notes = '', urls = [], otp = '', tags = [], fields = [] } = version.entry || {};
    const lines = [`${String(index + 1).padStart(3)}  ${version.time}  ${version.action.padEnd(6)}  id ${version.id}`];
    if (version.action !== 'REMOVE') {
      lines.push(`       username ${escaped(username)}`);
      lines.push(`       password ${showPasswords ? escaped(password) : hidden}`);
      if (notes) lines.push(`       notes    ${escaped(notes)}`);
      for (const url of urls) lines.push(`       url      ${escaped(url)}`);
      if (otp) lines.push(`       otp      ${showPasswords ? escaped(otp) : hidden}`);
      if (tags.length) lines.push(`       tags     ${tags.map(escaped).join(', ')}`);
      for (const field of fields) {
        lines.push(`       ${escaped(field.name)}: ${field.hidden && !showPasswords ? hidden : escaped(field.value)}`);
      }
    }
    return lines.join('\n');
  }).join('\n');
}

function register(kit) {
  kit.action(kit.vaultCommand('history')
    .description('the versions of an entry the change log holds, oldest first; passwords hidden unless asked')
    .argument('<entry>', 'entry name')
    .option('--show-passwords', 'show each version\'s password, one-time code secret and hidden fields'),
  async ({ open, output }, [entryName], options) => {
    const versions = await versionsOf(await open(), entryName);
    const shown = options.showPasswords ? versions
      : versions.map((version) => (version.entry ? { ...version, entry: shownValue(version.entry, false) } : version));
    output.result(versionLines(versions, options.showPasswords), JSON.parse(JSON.stringify(shown)));
  });

  kit.action(kit.vaultCommand('restore')
    .description('make a version from history current again (by its number there, or its record id)')
    .argument('<entry>', 'entry name')
    .argument('<version>', 'the number history gives it, or its record id (or a start of it)'),
  async ({ db, open, output }, [entryName, wanted]) => {
    const vault = await open();
    const version = pickVersion(await versionsOf(vault, entryName), wanted, entryName);
    if (version.action === 'REMOVE') {
      throw new CliError(exitCodes.badInput, 'no_such_version', 'That version is a removal: pick a version that holds the entry.');
    }
    await vault.restore(entryName, version.id);
    output.result(`Restored "${escaped(entryName)}" in "${db}" to its version of ${version.time}.`,
      { database: db, entry: entryName, restored: version.id });
  });
}

module.exports = { register };
