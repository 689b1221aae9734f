'use strict';
// Finds and loads a native module of the package (bridge.node, later also
// bridge_async.node) for the running process.
//
// Two places are looked at, in this order:
//   build/Release/<target>.node                           a build from source
//   prebuilds/<platform>-<arch>/<target>.napi.node        a binary shipped in the package
// The prebuilds layout is the one of prebuildify and node-gyp-build. A build
// from source comes first because it exists only when someone made one on
// purpose: in a checkout it is the fresh one, and in an installed package the
// install script makes it only when no shipped binary fits (or when asked with
// --build-from-source). node-gyp-build itself is not used: it loads the first
// .node file it finds in a directory, so two modules cannot sit side by side.
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.join(__dirname, '..');

// The directory of the binaries shipped for this platform and architecture.
function prebuildDirectory(root = packageRoot) {
  return path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
}

// The binary of target shipped for this platform and architecture.
function prebuildFile(target, root = packageRoot) {
  return path.join(prebuildDirectory(root), `${target}.napi.node`);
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
