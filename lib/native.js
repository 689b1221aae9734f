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

// The exports of target. A candidate that is there but does not load (a
// missing shared library, say) gives way to the next one.
function load(target, root = packageRoot) {
  const present = candidates(target, root).filter((file) => fs.existsSync(file));
  const failures = [];
  for (const file of present) {
    try {
      return require(file);
    } catch (error) {
      failures.push(error);
    }
  }
  if (failures.length > 0) throw failures[0];
  throw new Error(`no native module ${target} for ${process.platform}-${process.arch}: ` +
    `looked for ${candidates(target, root).join(' and ')}; ` +
    'build one with BRIDGE_BUILD_FROM_SOURCE=1 npm rebuild bridge');
}

module.exports = { load, candidates, prebuildDirectory, prebuildFile, packageRoot };
