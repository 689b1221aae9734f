'use strict';
// The package's install step. A shipped binary that fits this platform and
// architecture and loads is used as it is; only when none fits (or when the
// install asks for --build-from-source) are the native modules built from the
// package's sources with cmake-js, which needs CMake, a C++17 compiler and the
// libsodium and simdjson development files.
//
// In the checkout itself nothing happens here: `make build` builds there.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuildFile, packageRoot } = require('../lib/native');
const { targets, cmakeJsVersion } = require('./native-targets');

function inCheckout() {
  const projectRoot = process.env.npm_config_local_prefix;
  return projectRoot !== undefined && path.resolve(projectRoot) === packageRoot;
}

// BRIDGE_BUILD_FROM_SOURCE=1, or npm's --build-from-source as node-gyp-build reads it.
function buildFromSourceRequested() {
  return process.env.BRIDGE_BUILD_FROM_SOURCE === '1' || process.env.npm_config_build_from_source === 'true';
}

// Whether the shipped binary of target loads in a process of its own, so that
// a binary that needs a missing shared library counts as not fitting.
function prebuildLoads(target) {
  const file = prebuildFile(target);
  if (!fs.existsSync(file)) return false;
  const child = spawnSync(process.execPath, ['-e', 'require(process.argv[1])', file],
    { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  if (child.status !== 0) console.error(`bridge: ${path.relative(packageRoot, file)} does not load here:\n${child.stderr}`);
  return child.status === 0;
}

function buildFromSource() {
  console.error('bridge: building the native modules from source with cmake-js');
  // cmake-js is fetched only for this: an install that uses a shipped binary needs none of it.
  const npm = process.env.npm_execpath;
  const command = npm ? process.execPath : 'npm';
  const args = [...(npm ? [npm] : []), 'exec', '--yes', `--package=cmake-js@${cmakeJsVersion}`, '--',
    'cmake-js', 'build', '--parallel', String(os.availableParallelism())];
  const child = spawnSync(command, args, { cwd: packageRoot, stdio: 'inherit' });
  if (child.status !== 0) process.exit(child.status ?? 1);
}

if (!inCheckout()) {
  if (buildFromSourceRequested() || !targets.every(prebuildLoads)) {
    buildFromSource();
  } else {
    console.error(`bridge: using the prebuilt binaries for ${process.platform}-${process.arch}`);
  }
}
