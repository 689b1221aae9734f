'use strict';
// Finds and loads a native module of the package (bridge.node or
// bridge_async.node) for the running process's platform and architecture.
//
// Two places are looked at, in this order:
//   build/Release/<target>.node                           a build from source
//   prebuilds/<platform>-<arch>/<target>.napi.node        a binary shipped in the package
// The package ships prebuilds/linux-x64/ and prebuilds/win32-x64/; the running
// process picks its own by process.platform and process.arch.
// The prebuilds layout is the one of prebuildify and node-gyp-build. A build
// from source comes first because it exists only when someone made one on
// purpose: in a checkout it is the fresh one, and in an installed package the
// install script makes it only when no shipped binary fits (or when asked with
// --build-from-source). node-gyp-build itself is not used: it loads the first
// .node file it finds in a directory, so two modules cannot sit side by side.
//
// Each binary has a record beside it, <file>.integrity.json, with its size and
// SHA-256, written when it was built (cmake/binary_record.cmake for a build,
// scripts/prebuild.js for a shipped one). A file that does not match its
// record is never loaded: mapping a cut file kills the process with SIGBUS,
// with no message and no chance to try the next candidate. A file without a
// record is not loaded either, as nothing says it is whole.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.join(__dirname, '..');

// The running platform and architecture as prebuilds/ names them: linux-x64, win32-x64.
const runningPlatform = `${process.platform}-${process.arch}`;

// The directory of the binaries shipped for a platform, by default the running one.
function prebuildDirectory(root = packageRoot, platform = runningPlatform) {
  return path.join(root, 'prebuilds', platform);
}

// The binary of target shipped for a platform, by default the running one.
function prebuildFile(target, root = packageRoot, platform = runningPlatform) {
  return path.join(prebuildDirectory(root, platform), `${target}.napi.node`);
}

// The files that may hold target, best first.
function candidates(target, root = packageRoot) {
  return [path.join(root, 'build', 'Release', `${target}.node`), prebuildFile(target, root)];
}

// The file that records a binary's size and checksum.
const recordFile = (file) => `${file}.integrity.json`;

// The record of a binary as it is now: { size, sha256 }.
function recordOf(file) {
  const bytes = fs.readFileSync(file);
  return { size: bytes.length, sha256: crypto.createHash('sha256').update(bytes).digest('hex') };
}

// Writes the record of a binary beside it.
function writeRecord(file) {
  fs.writeFileSync(recordFile(file), `${JSON.stringify(recordOf(file))}\n`);
}

// Why file must not be loaded, or null when it matches its record.
function damage(file) {
  let record;
  try {
    record = JSON.parse(fs.readFileSync(recordFile(file), 'utf8'));
  } catch (error) {
    if (error.code === 'ENOENT') {
      return `it has no record of its size and checksum (${path.basename(recordFile(file))}, written when it is built)`;
    }
    return `its record ${path.basename(recordFile(file))} does not read: ${error.message}`;
  }
  if (!Number.isSafeInteger(record?.size) || typeof record.sha256 !== 'string') {
    return `its record ${path.basename(recordFile(file))} holds no size and SHA-256`;
  }
  const { size } = fs.statSync(file);
  if (size !== record.size) return `it is damaged: ${size} bytes where its record says ${record.size}`;
  if (recordOf(file).sha256 !== record.sha256) return 'it is damaged: its SHA-256 is not the one its record holds';
  return null;
}

// The exports of one binary once it matches its record; throws, naming the file, when it does not.
function loadChecked(file) {
  const reason = damage(file);
  if (reason !== null) {
    throw new Error(`${file} is not loaded: ${reason}; remove it and build or install it again`);
  }
  return require(file);
}

// The exports of target: the first candidate that is there, matches its
// record and loads. One passed over is named in a warning; when none loads,
// the error names each and why.
function load(target, root = packageRoot) {
  const present = candidates(target, root).filter((file) => fs.existsSync(file));
  const failures = [];
  for (const file of present) {
    try {
      const exports = loadChecked(file);
      for (const failure of failures) process.emitWarning(`${failure.message}; loaded ${file} instead`, 'BridgeLoadWarning');
      return exports;
    } catch (error) {
      failures.push(error.message.startsWith(file) ? error : new Error(`${file}: ${error.message}`, { cause: error }));
    }
  }
  if (failures.length > 0) {
    const reasons = failures.map((failure) => `  ${failure.message}`);
    throw new Error(`no native module ${target} loads for ${runningPlatform}:\n${reasons.join('\n')}`,
      { cause: failures[0].cause ?? failures[0] });
  }
  throw new Error(`no native module ${target} for ${runningPlatform}: ` +
    `looked for ${candidates(target, root).join(' and ')}; ` +
    'build one with BRIDGE_BUILD_FROM_SOURCE=1 npm rebuild bridge');
}

module.exports = {
  load, damage, candidates, prebuildDirectory, prebuildFile, recordFile, writeRecord, packageRoot,
};
