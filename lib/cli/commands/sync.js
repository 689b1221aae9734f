'use strict';
// `vault sync <db> <dir>` and `vault sync <db> --git <dir>`: this device's
// copy written to a shared folder (or a git working tree, then committed and
// pushed), the other devices' copies merged. A device without the database
// joins from the copies there.
const { CliError, exitCodes } = require('../exit-codes');
const { fromThrown } = require('../failures');
const { syncWords, syncValue } = require('../sync-report');
const { escaped } = require('../safe-text');

async function mapped(work) {
  try {
    return await work;
  } catch (error) {
    throw fromThrown(error, {
      git_failed: error.message,
      ENOENT: `${error.message}.`,
      wrong_passphrase: 'The passphrase opens none of the copies in the folder.',
    });
  }
}

function folderOf(dir, options) {
  if ((dir === undefined) === (options.git === undefined)) {
    throw new CliError(exitCodes.usage, 'usage', 'Give the folder, or --git and a git working tree: one of them.');
  }
  return options.git ?? dir;
}

// The copies under another passphrase, by device name, once each.
function otherPassphraseDevices(report) {
  return [...new Set(report.copies.filter((line) => line.reason === 'other_passphrase').map((line) => line.deviceName))];
}

function register(kit) {
  kit.action(kit.vaultCommand('sync')
    .description("write this device's copy to a shared folder and merge the other devices' copies there; " +
      'on a device without the database, make it from them (asks its passphrase)')
    .argument('[dir]', 'the folder a sync tool (Syncthing, Nextcloud, Dropbox, OneDrive) replicates')
    .option('--git <dir>', 'a git working tree instead: pull, merge, write, commit, push')
    .option('--device-name <name>', 'the name other devices see for this one (default: the host name)'),
  async ({ db, name, access, open, passphrases, output, io }, [dir], options) => {
    const folder = folderOf(dir, options);
    const git = options.git !== undefined;
    const syncOptions = options.deviceName === undefined ? {} : { deviceName: options.deviceName };
    const run = (vault, more = {}) => mapped(access.during('Syncing',
      git ? vault.syncGit(folder, { ...syncOptions, ...more }) : vault.syncFolder(folder, { ...syncOptions, ...more })));
    let vault;
    let report;
    if (await access.exists(name)) {
      vault = (await open()).vault;
      report = await run(vault);
    } else {
      if (git) await mapped(require('../../sync-git').pull(folder));
      const passphrase = await passphrases.ask(`Passphrase for ${db} (the one its copies in the folder open with)`);
      ({ vault, report } = await mapped(access.during('Joining',
        io.backend.joinFolder(name, passphrase, folder, syncOptions))));
      if (git) report = await run(vault);
      output.note(`Created "${db}" from the copies in the folder.`);
    }
    const others = otherPassphraseDevices(report);
    if (others.length) {
      const typed = await passphrases.ask(`Passphrase of the copies from ${others.map(escaped).join(', ')} ` +
        '(they are under another passphrase; empty: leave them)', { allowEmpty: true });
      if (typed !== '') report = await run(vault, { remotePassphrase: typed });
      if (report.copies.some((line) => line.reason === 'other_passphrase')) {
        output.warn('Some copies are still under another passphrase and were left as they are.');
      } else {
        output.note(`"${db}" now opens with that passphrase.`);
      }
    }
    output.result(syncWords(db, report), syncValue(db, report));
  });
}

module.exports = { register };
