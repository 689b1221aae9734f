'use strict';
// Builds the native modules for the running platform and architecture in a
// build directory of their own (no tests) and puts them where the loader and
// the package look for shipped binaries: prebuilds/<platform>-<arch>/<target>.napi.node.
// On this project's Linux x64 machines that is prebuilds/linux-x64/.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuildDirectory, prebuildFile, packageRoot } = require('../lib/native');
const { targets } = require('./native-targets');

const buildDirectory = path.join(packageRoot, 'build-prebuild');
const cmakeJs = path.join(packageRoot, 'node_modules', 'cmake-js', 'bin', 'cmake-js');
const build = spawnSync(process.execPath,
  [cmakeJs, 'build', '--out', buildDirectory, '--parallel', String(os.availableParallelism())],
  { cwd: packageRoot, stdio: 'inherit' });
if (build.status !== 0) process.exit(build.status ?? 1);

const destination = prebuildDirectory();
fs.rmSync(destination, { recursive: true, force: true });
fs.mkdirSync(destination, { recursive: true });
for (const target of targets) {
  const file = prebuildFile(target);
  fs.copyFileSync(path.join(buildDirectory, 'Release', `${target}.node`), file);
  console.log(path.relative(packageRoot, file));
}
