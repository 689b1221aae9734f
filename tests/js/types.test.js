'use strict';
// The type declarations, checked by the TypeScript compiler as a client's
// build would check them, through the package's own "exports" and "types".
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const tsc = require.resolve('typescript/bin/tsc');
const directory = path.join(__dirname, 'types');

function typeCheck(file) {
  const result = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022',
    '--module', 'node16', '--moduleResolution', 'node16', '--pretty', 'false',
    path.join(directory, file)], { encoding: 'utf8' });
  // Lines such as "misuse.ts(6,1): error TS2554: Expected 2 arguments, but got 1."
  const errors = [...result.stdout.matchAll(/^(.*)\((\d+),\d+\): error (TS\d+):/gm)]
    .map(([, where, line, code]) => ({ file: path.basename(where), line: Number(line), code }));
  return { status: result.status, errors, output: result.stdout + result.stderr };
}

// The functions and the vault, and named imports from ES modules.
for (const file of ['usage.ts', 'vault-usage.ts', 'esm-usage.mts']) {
  test(`a client file that uses every function and result type type-checks cleanly: ${file}`, () => {
    const { status, output } = typeCheck(file);
    assert.equal(status, 0, output);
  });
}

for (const file of ['misuse.ts', 'vault-misuse.ts']) {
  test(`wrong calls and wrong readings of the results fail to type-check, each where marked: ${file}`, () => {
    const expected = fs.readFileSync(path.join(directory, file), 'utf8').split('\n')
      .map((text, index) => ({ file, line: index + 1, code: /\/\/ expect (TS\d+)$/.exec(text)?.[1] }))
      .filter(({ code }) => code !== undefined);
    assert.ok(expected.length > 0);
    const { status, errors, output } = typeCheck(file);
    assert.notEqual(status, 0, output);
    assert.deepEqual(errors, expected, output);
  });
}
