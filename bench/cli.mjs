// What the terminal client's commands cost at 1,000 entries, in key
// derivations: `vault list` of a database of 1,000 entries and `vault
// import-csv` of a CSV file of 1,000 rows, each as a whole run of the client
// (node start-up included), against F, one checkKey on a tiny database (one
// Argon2id derivation), and S, a run of `vault list` on a database that is
// not there (start-up, every module loaded, no derivation). The
// derivations a command costs are (its time - S) / F, rounded; one is the
// aim, whatever the number of entries. Beside them, what start-up costs: a
// bare `node` start, `vault --version` (which loads nothing of the command
// tree or the module), and `vault add` with a generated password at 1,000
// entries, which loads no strength dictionaries, against `vault list`.
//
// At 10,000 entries, the commands that read every entry: `import-csv` of a
// file whose rows all exist (every row checked, nothing added), `export-csv`
// beside `vault list` (each one derivation: the difference is the export's
// own work), and `vault merge` of a remote copy of 10,000 other entries beside
// the same merge made by a script through bridge/vault (open, merge; each run
// on a fresh copy of the two files).
//
//   node bench/cli.mjs [runs]        (default 5 runs; medians)
//
// Everything lives under a temporary HOME and XDG_DATA_HOME, removed at the end.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const vault = path.join(here, '..', 'bin', 'vault.js');
const bridge = path.join(here, '..', 'lib', 'index.js');
const runs = Number(process.argv[2] || 5);
const rows = 1000;
const manyRows = 10000;
const passphrase = 'correct horse battery staple';
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-cli-bench-'));
const env = { ...process.env, HOME: root, XDG_DATA_HOME: path.join(root, 'data') };

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// args: the arguments of node, or a function of the run's number that gives them.
function timed(args, input = `${passphrase}\n`, before = () => {}, status = 0) {
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    before(i);
    const runArgs = typeof args === 'function' ? args(i) : args;
    const start = process.hrtime.bigint();
    const result = spawnSync(process.execPath, runArgs, { env, cwd: root, input, encoding: 'utf8', maxBuffer: 1 << 30 });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (result.status !== status) throw new Error(`${args.join(' ')}: ${result.stderr}`);
  }
  return median(times);
}

function csvOf(count, seed) {
  const lines = ['name,url,username,password,note'];
  for (let i = 0; i < count; i += 1) {
    lines.push(`site ${seed}-${i},https://site${i}.example/login,user${i},"pw,${i}-${seed}","note ${i}\nsecond line"`);
  }
  return `${lines.join('\n')}\n`;
}

try {
  fs.writeFileSync(path.join(root, 'rows.csv'), csvOf(rows, 0));
  const tinyF = `const b = require(${JSON.stringify(bridge)}); b.createDB('/tiny', 'p');`;
  spawnSync(process.execPath, ['-e', tinyF], { env });
  // F alone, measured inside a child, without its start-up.
  const fInside = median(Array.from({ length: runs }, () => Number(spawnSync(process.execPath, ['-e',
    `const b = require(${JSON.stringify(bridge)}); const t = process.hrtime.bigint(); b.checkKey('/tiny', 'p'); ` +
    'process.stdout.write(String(Number(process.hrtime.bigint() - t) / 1e6));'], { env, encoding: 'utf8' }).stdout)));
  const startup = timed([vault, 'list', 'absent'], '', () => {}, 4);
  // A fresh empty database for each import run, so that every run adds all the rows.
  const importMs = timed([vault, 'import-csv', 'import', 'rows.csv'], `${passphrase}\n`, () => {
    fs.rmSync(path.join(root, 'data', 'zuvuroridur', 'import'), { force: true });
    spawnSync(process.execPath, [vault, 'init', 'import'], { env, input: `${passphrase}\n` });
  });
  const listMs = timed([vault, 'list', 'import']);
  const nodeMs = timed(['-e', '0'], '');
  const versionMs = timed([vault, '--version'], '');
  const addMs = timed((i) => [vault, 'add', 'import', `added ${i}`]);

  // 10,000 entries: the database "many", and "remote", a copy of 10,000 other entries.
  const dataDir = path.join(root, 'data', 'zuvuroridur');
  const made = (args, input) => {
    const result = spawnSync(process.execPath, [vault, ...args],
      { env, cwd: root, input, encoding: 'utf8', maxBuffer: 1 << 30 });
    if (result.status !== 0) throw new Error(`${args.join(' ')}: ${result.stderr}`);
    return result.stdout;
  };
  fs.writeFileSync(path.join(root, 'many.csv'), csvOf(manyRows, 1));
  fs.writeFileSync(path.join(root, 'others.csv'), csvOf(manyRows, 2));
  for (const [db, file] of [['many', 'many.csv'], ['remote', 'others.csv']]) {
    made(['init', db], `${passphrase}\n`);
    made(['import-csv', db, file], `${passphrase}\n`);
  }
  fs.writeFileSync(path.join(root, 'remote.sync'), made(['export', 'remote'], ''));
  fs.copyFileSync(path.join(dataDir, 'many'), path.join(root, 'many.saved'));
  const reimportMs = timed([vault, 'import-csv', 'many', 'many.csv']);
  const manyListMs = timed([vault, 'list', 'many']);
  const exportMs = timed((i) => [vault, 'export-csv', 'many', `out-${i}.csv`]);
  const freshCopy = () => fs.copyFileSync(path.join(root, 'many.saved'), path.join(dataDir, 'many'));
  const mergeMs = timed([vault, 'merge', 'many', 'remote.sync'], `${passphrase}\n\n`, freshCopy);
  const vaultModule = path.join(here, '..', 'lib', 'vault.js');
  const syncTexts = path.join(here, '..', 'lib', 'cli', 'sync-texts.js');
  const nativeMerge = `const { salt, content } = require(${JSON.stringify(syncTexts)}).parseSyncTexts(
    require('node:fs').readFileSync('remote.sync', 'utf8'));
    require(${JSON.stringify(vaultModule)}).open('/many', ${JSON.stringify(passphrase)})
    .then((v) => v.merge(salt, content)).then((r) => { if (r.added.length !== ${manyRows}) process.exit(1); });`;
  const nativeMergeMs = timed(['-e', nativeMerge], '', freshCopy);
  const derivations = (ms) => ((ms - startup) / fInside).toFixed(1);
  console.log(`F (one derivation) = ${fInside.toFixed(0)} ms; S (vault list of no database) = ${startup.toFixed(0)} ms; ` +
    `medians of ${runs} runs`);
  console.log('| Command | Time | (time - S) / F |');
  console.log('|---|---|---|');
  console.log(`| vault import-csv, ${rows} rows into an empty database | ${importMs.toFixed(0)} ms | ${derivations(importMs)} |`);
  console.log(`| vault list, ${rows} entries | ${listMs.toFixed(0)} ms | ${derivations(listMs)} |`);
  console.log(`| vault add (generated password), ${rows} entries | ${addMs.toFixed(0)} ms | ${derivations(addMs)} |`);
  console.log(`| vault import-csv, ${manyRows} rows all present in ${manyRows} entries | ${reimportMs.toFixed(0)} ms | ${derivations(reimportMs)} |`);
  console.log(`| vault list, ${manyRows} entries | ${manyListMs.toFixed(0)} ms | ${derivations(manyListMs)} |`);
  console.log(`| vault export-csv, ${manyRows} entries | ${exportMs.toFixed(0)} ms | ${derivations(exportMs)} |`);
  console.log(`| vault merge, ${manyRows} other entries into ${manyRows} | ${mergeMs.toFixed(0)} ms | ${derivations(mergeMs)} |`);
  console.log(`| the same merge by a script (open, merge) | ${nativeMergeMs.toFixed(0)} ms | ${derivations(nativeMergeMs)} |`);
  console.log(`\nAt ${manyRows} entries: export-csv ${(exportMs - manyListMs).toFixed(0)} ms beyond vault list ` +
    `(${(exportMs - startup - fInside).toFixed(0)} ms beyond start-up and one derivation); ` +
    `merge ${(mergeMs - nativeMergeMs).toFixed(0)} ms beyond the script's`);
  console.log(`\nnode -e 0: ${nodeMs.toFixed(0)} ms; vault --version: ${versionMs.toFixed(0)} ms ` +
    `(${(versionMs - nodeMs).toFixed(0)} ms beyond a bare node start)`);
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
