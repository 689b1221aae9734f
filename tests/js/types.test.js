'use strict';
// The type declarations, checked by the TypeScript compiler as a client's
// build would check them: the client's files beside node_modules/bridge
// holding the package's package.json and declarations, under each module
// resolution a client may use. node10 (the default with module commonjs, as
// in many Electron apps) knows no "exports" and finds the entry points
// through "typesVersions"; node16, nodenext and bundler read "exports".
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const tsc = require.resolve('typescript/bin/tsc');
const directory = path.join(__dirname, 'types');
const checkout = path.join(__dirname, '..', '..');

const client = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-types-'));
process.on('exit', () => fs.rmSync(client, { recursive: true, force: true }));
const installed = path.join(client, 'node_modules', 'bridge');
fs.mkdirSync(path.join(installed, 'lib'), { recursive: true });
fs.copyFileSync(path.join(checkout, 'package.json'), path.join(installed, 'package.json'));
for (const file of fs.readdirSync(path.join(checkout, 'lib')).filter((name) => name.endsWith('.d.ts'))) {
  fs.copyFileSync(path.join(checkout, 'lib', file), path.join(installed, 'lib', file));
}
for (const file of fs.readdirSync(directory)) fs.copyFileSync(path.join(directory, file), path.join(client, file));

// Each resolution with the module kind it goes with.
const resolutions = { node10: 'commonjs', node16: 'node16', nodenext: 'nodenext', bundler: 'preserve' };

// One compiler run over every client file under a resolution: its errors by file.
function typeCheck(resolution) {
  return new Promise((resolve) => {
    execFile(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022',
      '--module', resolutions[resolution], '--moduleResolution', resolution, '--pretty', 'false',
      ...fs.readdirSync(directory).map((file) => path.join(client, file))], { cwd: client }, (error, stdout, stderr) => {
      // Lines such as "misuse.ts(6,1): error TS2554: Expected 2 arguments, but got 1."
      const errors = [...stdout.matchAll(/^(.*)\((\d+),\d+\): error (TS\d+):/gm)]
        .map(([, where, line, code]) => ({ file: path.basename(where), line: Number(line), code }));
      const reported = stdout.match(/error TS\d+/g)?.length ?? 0;
      resolve({ errors, reported, output: `${resolution}:\n${stdout}${stderr}` });
    });
  });
}
// The runs side by side, started once for all the tests below.
const checks = Object.fromEntries(Object.keys(resolutions).map((resolution) => [resolution, typeCheck(resolution)]));

// The functions and the vault, and named imports from ES modules.
for (const file of ['usage.ts', 'vault-usage.ts', 'esm-usage.mts', 'sync-usage.ts']) {
  test(`a client file that uses every function and result type type-checks cleanly: ${file}`, async () => {
    for (const resolution of Object.keys(resolutions)) {
      const { errors, output } = await checks[resolution];
      assert.deepEqual(errors.filter((error) => error.file === file), [], output);
    }
  });
}

for (const file of ['misuse.ts', 'vault-misuse.ts', 'sync-misuse.ts']) {
  test(`wrong calls and wrong readings of the results fail to type-check, each where marked: ${file}`, async () => {
    const expected = fs.readFileSync(path.join(directory, file), 'utf8').split('\n')
      .map((text, index) => ({ file, line: index + 1, code: /\/\/ expect (TS\d+)$/.exec(text)?.[1] }))
      .filter(({ code }) => code !== undefined);
    assert.ok(expected.length > 0);
    for (const resolution of Object.keys(resolutions)) {
      const { errors, output } = await checks[resolution];
      assert.deepEqual(errors.filter((error) => error.file === file), expected, output);
    }
  });
}

test('every error of the runs is in a file of the client, none in the declarations or the options', async () => {
  const files = fs.readdirSync(directory);
  for (const resolution of Object.keys(resolutions)) {
    const { errors, reported, output } = await checks[resolution];
    assert.equal(errors.length, reported, output);
    assert.deepEqual(errors.filter((error) => !files.includes(error.file)), [], output);
  }
});
