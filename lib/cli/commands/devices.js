'use strict';
// `vault devices <db> <dir>`: the devices whose copies are in a synced
// folder; `--forget DEVICE` removes one's copy once its changes are merged.
const { fromThrown } = require('../failures');
const { escaped } = require('../safe-text');
const { syncWords, syncValue } = require('../sync-report');
const { snakeKeys } = require('../json-keys');

async function mapped(work) {
  try {
    return await work;
  } catch (error) {
    throw fromThrown(error, { ENOENT: `${error.message}.`, invalid_data: `${error.message}.` });
  }
}

function deviceLine(device) {
  const conflicts = device.files.length - 1;
  return `${escaped(device.name)} (${device.id})${device.own ? ', this device' : ''}: last wrote ${device.written}` +
    (conflicts > 0 ? `, ${conflicts} conflict cop${conflicts === 1 ? 'y' : 'ies'}` : '');
}

function register(kit) {
  kit.action(kit.vaultCommand('devices')
    .description('list the devices whose copies are in a synced folder and when each last wrote')
    .argument('<dir>', 'the synced folder')
    .option('--forget <device>', "merge a device's copies, then remove them from the folder (its id or name)"),
  async ({ db, name, access, open, output, io }, [dir], options) => {
    await access.requireDatabase(name, db);
    if (options.forget !== undefined) {
      const vault = (await open()).vault;
      const report = await mapped(access.during('Merging', vault.forgetDevice(dir, options.forget)));
      output.result(`${syncWords(db, report)}\nRemoved the copies of ${escaped(options.forget)}.`,
        { ...syncValue(db, report), forgotten: options.forget });
      return;
    }
    const devices = await mapped(io.backend.folderDevices(name, dir));
    output.result(devices.length ? devices.map(deviceLine).join('\n') : 'No device has a copy in the folder.',
      snakeKeys({ database: db, devices }));
  });
}

module.exports = { register };
