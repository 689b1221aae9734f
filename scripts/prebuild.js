'use strict';
// Builds the binaries that the package ships, each in a build directory of
// its own (no tests), and puts them where the loader and the package look for
// them: prebuilds/<platform>-<arch>/<target>.napi.node, each with the record
// of its size and SHA-256 that the loader checks (<file>.integrity.json).
//
//   linux-x64   cmake-js on this Linux machine
//   win32-x64   cross compiled with MinGW-w64 (scripts/windows/build.sh)
//
// Both link libsodium and simdjson statically (scripts/build-static-deps.sh),
// so neither needs anything at run time but its host and the system's C and
// C++ runtime. Arguments name the platforms to build; the default is both.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuildDirectory, prebuildFile, packageRoot, damage, writeRecord } = require('../lib/native');
const { targets } = require('./native-targets');

const jobs = String(process.env.JOBS || os.availableParallelism());

function run(command, args, env = {}) {
  const result = spawnSync(command, args, { cwd: packageRoot, stdio: 'inherit', env: { ...process.env, ...env, JOBS: jobs } });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

// Each platform: how to build it, and the directory its modules land in.
const platforms = {
  'linux-x64': {
    build() {
      run(path.join(packageRoot, 'scripts', 'build-static-deps.sh'), ['linux']);
      const cmakeJs = path.join(packageRoot, 'node_modules', 'cmake-js', 'bin', 'cmake-js');
      run(process.execPath, [cmakeJs, 'build', '--out', 'build-prebuild', '--parallel', jobs,
        '--CDBRIDGE_STATIC_DEPS=ON', `--CDCMAKE_PREFIX_PATH=${path.join(packageRoot, 'build-deps', 'linux')}`]);
    },
    output: path.join(packageRoot, 'build-prebuild', 'Release'),
  },
  'win32-x64': {
    build() {
      run(path.join(packageRoot, 'scripts', 'windows', 'build.sh'), targets);
    },
    output: path.join(packageRoot, 'build-windows'),
  },
};

if (process.platform !== 'linux' || process.arch !== 'x64') {
  console.error(`prebuilds are made on Linux x64 (for ${Object.keys(platforms).join(' and ')}), not on ${process.platform}-${process.arch}`);
  process.exit(1);
}
const wanted = process.argv.length > 2 ? process.argv.slice(2) : Object.keys(platforms);
for (const platform of wanted) {
  if (!platforms[platform]) {
    console.error(`no prebuild for ${platform}: known are ${Object.keys(platforms).join(', ')}`);
    process.exit(2);
  }
}

for (const platform of wanted) {
  const { build, output } = platforms[platform];
  build();
  const destination = prebuildDirectory(packageRoot, platform);
  fs.rmSync(destination, { recursive: true, force: true });
  fs.mkdirSync(destination, { recursive: true });
  for (const target of targets) {
    // The build's own record (cmake/binary_record.cmake) vouches for what is copied.
    const built = path.join(output, `${target}.node`);
    const problem = damage(built);
    if (problem !== null) {
      console.error(`${path.relative(packageRoot, built)} is not shipped: ${problem}`);
      process.exit(1);
    }
    const file = prebuildFile(target, packageRoot, platform);
    fs.copyFileSync(built, file);
    writeRecord(file);
    console.log(path.relative(packageRoot, file));
  }
}
