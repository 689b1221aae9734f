'use strict';
// The package as a client gets it: `npm pack`, then `npm install <tarball>` in
// a fresh directory, with no compiler or CMake on the PATH, then the README's
// script examples against the installed package. Run by `make test-package`,
// which first puts this machine's binaries into prebuilds/.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const checkout = path.join(__dirname, '..', '..');
const { targets } = require('../../scripts/native-targets');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-package-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// npm's cache and every home directory stay inside the scratch directory.
const home = path.join(scratch, 'home');
fs.mkdirSync(home);
const baseEnv = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'),
  npm_config_cache: path.join(scratch, 'npm-cache'), npm_config_update_notifier: 'false' };
delete baseEnv.npm_config_local_prefix;

// A PATH that holds node, npm and sh and nothing else: no compiler, no CMake.
const bareBin = path.join(scratch, 'bin');
fs.mkdirSync(bareBin);
fs.symlinkSync(process.execPath, path.join(bareBin, 'node'));
const npmOnPath = process.env.PATH.split(path.delimiter).map((dir) => path.join(dir, 'npm'))
  .find((file) => fs.existsSync(file));
fs.symlinkSync(fs.realpathSync(npmOnPath), path.join(bareBin, 'npm'));
fs.symlinkSync('/bin/sh', path.join(bareBin, 'sh'));

function run(command, args, options) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  const output = `${result.stdout}\n${result.stderr}`;
  assert.equal(result.status, 0, `${command} ${args.join(' ')} failed:\n${output}`);
  return { stdout: result.stdout, output };
}

const npm = (args, options) => run(process.execPath,
  [path.join(bareBin, 'npm'), ...args, '--no-audit', '--no-fund'], options);

// A new directory with the package installed from the tarball.
function installInFreshDirectory(label, tarball, { env, extraArgs = [] }) {
  const directory = path.join(scratch, label);
  fs.mkdirSync(directory);
  // The client allows the package's install script, as npm asks clients to.
  fs.writeFileSync(path.join(directory, 'package.json'),
    JSON.stringify({ name: label, private: true, allowScripts: { bridge: true } }));
  const { output } = npm(['install', '--foreground-scripts', ...extraArgs, tarball], { cwd: directory, env });
  return { directory, output, installed: path.join(directory, 'node_modules', 'bridge') };
}

// The native files that the three entry points loaded in a directory, and their export names.
function loadedFrom(directory) {
  const script = `const bridge = require('bridge');
    const bridgeAsync = require('bridge/async');
    const bridgeVault = require('bridge/vault');
    const files = Object.keys(require.cache).filter((file) => file.endsWith('.node'));
    console.log(JSON.stringify({ names: Object.keys(bridge), asyncNames: Object.keys(bridgeAsync),
      vaultNames: Object.keys(bridgeVault), files }));`;
  const loaded = JSON.parse(run(process.execPath, ['-e', script], { cwd: directory, env: baseEnv }).stdout);
  assert.deepEqual(loaded.asyncNames, loaded.names);
  assert.deepEqual(loaded.vaultNames, ['open', 'create', 'joinFolder', 'folderDevices', 'Vault', 'generate', 'passphrase']);
  return loaded;
}

// A window's session on the installed vault, through ES module named imports
// of all three entry points; what it prints.
function vaultSessionIn(directory) {
  const script = `import { createDB, fetchEntries } from 'bridge';
    import { checkKey } from 'bridge/async';
    import { open } from 'bridge/vault';
    createDB('/installed', 'pass');
    const vault = await open('/installed', 'pass');
    await vault.add({ name: 'mail', password: 'p' });
    const shown = await vault.get('mail');
    vault.lock();
    console.log(JSON.stringify({ listed: JSON.parse(fetchEntries('/installed', 'pass')).data,
      password: shown.password, opens: await checkKey('/installed', 'pass'), locked: vault.locked }));`;
  const storage = fs.mkdtempSync(path.join(home, 'storage-'));
  return JSON.parse(run(process.execPath, ['--input-type=module', '-e', script],
    { cwd: directory, env: { ...baseEnv, XDG_DATA_HOME: storage } }).stdout);
}

const exportNames = ['createDB', 'databaseExists', 'fetchEntries', 'fetchEntry', 'createEntry',
  'editEntry', 'checkKey', 'generatePassword', 'fetchSalt', 'fetchEncrypted', 'mergeDb',
  'createDbFromRemote', 'writeData', 'readData'];

// The platforms whose binaries the package ships, each with the shared
// libraries its binaries may import: the host's and the system's C and C++
// runtime, never libsodium or simdjson (linked in statically), and on Windows
// never node.exe itself (its Node-API functions are delay loaded from the host).
// objdump -p prints the unwind tables too: megabytes for a PE file.
const objdump = (tool, file) => run(tool, ['-p', file], { maxBuffer: 64 * 1024 * 1024 }).stdout;
const shippedPlatforms = {
  'linux-x64': {
    imports: (file) => objdump('objdump', file).match(/^\s*NEEDED\s+(\S+)$/gm)
      .map((line) => line.trim().split(/\s+/)[1]),
    allowed: ['libc.so.6', 'libm.so.6', 'libstdc++.so.6', 'libgcc_s.so.1', 'ld-linux-x86-64.so.2'],
  },
  'win32-x64': {
    imports: (file) => objdump('x86_64-w64-mingw32-objdump', file)
      .match(/^\s*DLL Name: (\S+)$/gm).map((line) => line.trim().slice('DLL Name: '.length).toLowerCase()),
    allowed: ['kernel32.dll', 'advapi32.dll', 'msvcrt.dll', 'ntdll.dll', 'bcrypt.dll', 'userenv.dll'],
  },
};

let tarball;
let unpacked;

test('npm pack gives a tarball with the prebuilt binaries, the types and the sources, and no tests', () => {
  const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', scratch],
    { cwd: checkout, env: baseEnv }).stdout);
  tarball = path.join(scratch, packed.filename);
  const files = packed.files.map(({ path: file }) => file);
  // Each binary with the record of its size and checksum that the loader checks.
  const binaries = Object.keys(shippedPlatforms).flatMap((platform) =>
    targets.flatMap((target) => [`prebuilds/${platform}/${target}.napi.node`,
      `prebuilds/${platform}/${target}.napi.node.integrity.json`]));
  for (const file of [...binaries,
    'lib/index.js', 'lib/index.d.ts', 'lib/async.js', 'lib/async.d.ts', 'lib/native.js',
    'lib/vault.js', 'lib/vault.d.ts', 'lib/entry-fields.js', 'lib/queue.js', 'lib/index.mjs', 'lib/async.mjs', 'lib/vault.mjs',
    'scripts/install.js', 'CMakeLists.txt', 'cmake/binary_record.cmake', 'package.json', 'README.md']) {
    assert.ok(files.includes(file), `${file} is in the package`);
  }
  assert.deepEqual(files.filter((file) => /^(tests|build|node_modules|bench)\//.test(file)), []);
});

test("each platform's binaries import only the host and the system's runtime, no libsodium or simdjson", () => {
  unpacked = fs.mkdtempSync(path.join(scratch, 'unpacked-'));
  run('tar', ['-xzf', tarball, '-C', unpacked]);
  for (const [platform, { imports, allowed }] of Object.entries(shippedPlatforms)) {
    for (const target of targets) {
      const file = path.join(unpacked, 'package', 'prebuilds', platform, `${target}.napi.node`);
      const names = imports(file);
      assert.ok(names.length > 0, `${platform}/${target}: the import table was read`);
      assert.deepEqual(names.filter((name) => !allowed.includes(name)), [], `${platform}/${target} imports ${names}`);
    }
  }
});

test('installed from the tarball with no compiler on the PATH, it loads the shipped binary', () => {
  const env = { ...baseEnv, PATH: bareBin };
  const { directory, output, installed } = installInFreshDirectory('client', tarball, { env });
  assert.match(output, /using the prebuilt binaries/);
  assert.equal(fs.existsSync(path.join(installed, 'build')), false);

  const { names, files } = loadedFrom(directory);
  assert.deepEqual(names, exportNames);
  assert.deepEqual(vaultSessionIn(directory), { listed: ['mail'], password: 'p', opens: true, locked: true });
  assert.deepEqual(files, targets.map((target) =>
    fs.realpathSync(path.join(installed, 'prebuilds', `${process.platform}-${process.arch}`, `${target}.napi.node`))));
});

test('installed with its install script ignored, it still loads the shipped binary', () => {
  const { directory, output } = installInFreshDirectory('no-scripts', tarball,
    { env: { ...baseEnv, PATH: bareBin }, extraArgs: ['--ignore-scripts'] });
  assert.doesNotMatch(output, /prebuilt|from source/);
  assert.deepEqual(loadedFrom(directory).names, exportNames);
});

test("the README's script examples print what they say against the installed package", () => {
  const readme = fs.readFileSync(path.join(checkout, 'README.md'), 'utf8');
  const examples = [...readme.matchAll(/```js\n([\s\S]*?)```/g)].map(([, code]) => code)
    .filter((code) => /require\('bridge(\/async|\/vault)?'\)/.test(code));
  assert.ok(examples.length > 0, 'the README has script examples');
  examples.forEach((code, index) => {
    // Whole-line comments are the lines the example prints.
    const expected = code.split('\n').filter((line) => line.startsWith('// ')).map((line) => line.slice(3));
    const file = path.join(scratch, 'client', `readme-example-${index}.js`);
    fs.writeFileSync(file, code);
    const storage = fs.mkdtempSync(path.join(home, 'storage-'));
    const { stdout } = run(process.execPath, [file], { cwd: path.dirname(file),
      env: { ...baseEnv, XDG_DATA_HOME: storage } });
    assert.deepEqual(stdout.trimEnd().split('\n'), expected, code);
  });
});

test('the installed types type-check client files under node10, node16, nodenext and bundler resolution', () => {
  const tsc = path.join(checkout, 'node_modules', 'typescript', 'bin', 'tsc');
  const files = ['usage.ts', 'vault-usage.ts'].map((name) => {
    const file = path.join(scratch, 'client', name);
    fs.copyFileSync(path.join(checkout, 'tests', 'js', 'types', name), file);
    return file;
  });
  const resolutions = { node10: 'commonjs', node16: 'node16', nodenext: 'nodenext', bundler: 'preserve' };
  for (const [resolution, module] of Object.entries(resolutions)) {
    run(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--module', module,
      '--moduleResolution', resolution, ...files], { env: baseEnv });
  }
});

// The same tarball without its prebuilds/ directory: a package for a platform
// that no shipped binary fits.
function tarballWithoutPrebuilds() {
  fs.rmSync(path.join(unpacked, 'package', 'prebuilds'), { recursive: true });
  const stripped = path.join(scratch, 'bridge-without-prebuilds.tgz');
  run('tar', ['-czf', stripped, '-C', unpacked, 'package']);
  return stripped;
}

test('with no shipped binary that fits, or when asked, the install builds with cmake-js and loads that build', () => {
  const cases = [
    ['from-source-asked', () => tarball, { ...baseEnv, BRIDGE_BUILD_FROM_SOURCE: '1' }],
    ['from-source-no-fit', tarballWithoutPrebuilds, baseEnv],
  ];
  for (const [label, tarballOf, env] of cases) {
    const { directory, output, installed } = installInFreshDirectory(label, tarballOf(), { env });
    assert.match(output, /building the native modules from source/, label);
    const { names, files } = loadedFrom(directory);
    assert.deepEqual(names, exportNames);
    assert.deepEqual(files, targets.map((target) =>
      fs.realpathSync(path.join(installed, 'build', 'Release', `${target}.node`))), label);
  }
});
