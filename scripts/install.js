'use strict';
// The package's install step. A shipped binary that fits this platform and
// architecture, matches its record and loads is used as it is; only when none
// fits (or when the install asks for --build-from-source) are the native
// modules built from the package's sources with cmake-js, which needs npm (to
// fetch cmake-js), CMake, a C++17 compiler and the libsodium and simdjson
// development files.
//
// In the checkout itself nothing happens here: `make build` builds there.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const native = require('../lib/native');
const { targets, cmakeJsVersion } = require('./native-targets');

function inCheckout(env, root) {
  const projectRoot = env.npm_config_local_prefix;
  return projectRoot !== undefined && path.resolve(projectRoot) === root;
}

// BRIDGE_BUILD_FROM_SOURCE=1, or npm's --build-from-source as node-gyp-build reads it.
function buildFromSourceRequested(env) {
  return env.BRIDGE_BUILD_FROM_SOURCE === '1' || env.npm_config_build_from_source === 'true';
}

// What a child process's end says about it: its exit status or the signal that killed it.
function howItEnded(child) {
  if (child.error) return child.error.message;
  return child.signal ? `the process was killed by ${child.signal}` : `the process exited with status ${child.status}`;
}

// Why the shipped binary of target cannot be used here, or null when it can:
// missing, not matching its record, or not loading in a process of its own
// (a binary that needs a missing shared library, or one that crashes).
function prebuildProblem(target, root) {
  const file = native.prebuildFile(target, root);
  if (!fs.existsSync(file)) return `${path.relative(root, file)} is not there`;
  const damage = native.damage(file);
  if (damage !== null) return `${path.relative(root, file)} is not used: ${damage}`;
  const child = spawnSync(process.execPath, ['-e', 'require(process.argv[1])', file],
    { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  if (child.status === 0) return null;
  const printed = (child.stderr ?? '').trim();
  return `${path.relative(root, file)} does not load here (${howItEnded(child)})${printed ? `:\n${printed}` : ''}`;
}

// The first of the programs found on the PATH of env, or undefined.
function onPath(programs, env) {
  const extensions = process.platform === 'win32' ? ['.exe', '.cmd', ''] : [''];
  for (const dir of (env.PATH ?? '').split(path.delimiter).filter(Boolean)) {
    for (const program of programs) {
      for (const extension of extensions) {
        const file = path.join(dir, program + extension);
        try {
          fs.accessSync(file, fs.constants.X_OK);
          if (fs.statSync(file).isFile()) return file;
        } catch {
          // not here
        }
      }
    }
  }
  return undefined;
}

// What a build from source needs and this machine lacks, each with a word on where it comes from.
function missingForBuild(env) {
  const missing = [];
  if (!env.npm_execpath && !onPath(['npm'], env)) missing.push('npm (it fetches cmake-js), on the PATH');
  if (!onPath(['cmake'], env)) missing.push('CMake 3.20 or later (Debian: cmake)');
  // cmake-js finds Visual Studio by itself on Windows.
  if (process.platform !== 'win32' && !(env.CXX && onPath([env.CXX], env)) && !onPath(['c++', 'g++', 'clang++'], env)) {
    missing.push('a C++17 compiler (Debian: g++)');
  }
  return missing;
}

// Builds the modules with cmake-js, or says why it cannot. Returns the exit status for the install.
function buildFromSource(root, env) {
  const missing = missingForBuild(env);
  if (missing.length > 0) {
    console.error(`bridge: cannot build the native modules from source: missing ${missing.join('; ')}. ` +
      'libsodium and simdjson with their development files are needed too (Debian: libsodium-dev libsimdjson-dev pkg-config).');
    return 1;
  }
  console.error('bridge: building the native modules from source with cmake-js');
  // cmake-js is fetched only for this: an install that uses a shipped binary needs none of it.
  const npm = env.npm_execpath;
  const command = npm ? process.execPath : (process.platform === 'win32' ? 'npm' : onPath(['npm'], env));
  const args = [...(npm ? [npm] : []), 'exec', '--yes', `--package=cmake-js@${cmakeJsVersion}`, '--',
    'cmake-js', 'build', '--parallel', String(os.availableParallelism())];
  const child = spawnSync(command, args, { cwd: root, stdio: 'inherit', env, shell: process.platform === 'win32' && !npm });
  if (child.status === 0) return 0;
  console.error(`bridge: the build from source failed (${howItEnded(child)}); what it printed is above`);
  return child.status || 1;
}

// The install: the status it ends with.
function install(root = native.packageRoot, env = process.env) {
  if (inCheckout(env, root)) return 0;
  if (buildFromSourceRequested(env)) return buildFromSource(root, env);
  const problems = targets.map((target) => prebuildProblem(target, root)).filter((problem) => problem !== null);
  if (problems.length === 0) {
    console.error(`bridge: using the prebuilt binaries for ${process.platform}-${process.arch}`);
    return 0;
  }
  for (const problem of problems) console.error(`bridge: ${problem}`);
  return buildFromSource(root, env);
}

if (require.main === module) process.exitCode = install();

module.exports = { install, missingForBuild, prebuildProblem };
