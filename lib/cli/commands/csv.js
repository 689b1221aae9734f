'use strict';
// import-csv and export-csv: the layout of browsers' and password managers' exports.
const fs = require('node:fs');
const { CliError, exitCodes } = require('../exit-codes');
const { databaseName } = require('../names');
const { readInputText } = require('../input-text');
const { entriesFromCsv, csvFromEntries } = require('../csv');

const sameFields = (a, b) => a.username === b.username && a.password === b.password && a.notes === b.notes;

// The names a row may already sit under: "site", then "site (2)", "site (3)", ...
function* candidateNames(wanted) {
  yield wanted;
  for (let n = 2; ; n += 1) yield `${wanted} (${n})`;
}

async function importRows(vault, name, passphrase, rows) {
  const taken = new Set(await vault.entryNames(name, passphrase));
  const counts = { added: 0, renamed: 0, unchanged: 0 };
  for (const [index, row] of rows.entries()) {
    const progress = `Importing ${index + 1} of ${rows.length}`;
    let entryName;
    let present = false;
    for (const candidate of candidateNames(row.name)) {
      if (!taken.has(candidate)) { entryName = candidate; break; }
      if (sameFields(await vault.entry(name, passphrase, candidate, progress), row)) { present = true; break; }
    }
    if (present) { counts.unchanged += 1; continue; }
    if (entryName !== row.name) counts.renamed += 1;
    await vault.addEntry(name, passphrase, { ...row, name: entryName }, progress);
    taken.add(entryName);
    counts.added += 1;
  }
  return counts;
}

// Creates the file with mode 0600 whatever the umask, or fails if it exists.
function writePrivateFile(file, text, force) {
  let fd;
  try {
    if (force) fs.rmSync(file, { force: true });
    fd = fs.openSync(file, 'wx', 0o600);
    fs.fchmodSync(fd, 0o600);
    fs.writeFileSync(fd, text);
  } catch (error) {
    if (error.code === 'EEXIST') {
      throw new CliError(exitCodes.alreadyExists, 'file_exists', `${file} already exists (use --force to replace it).`);
    }
    throw new CliError(exitCodes.failure, error.code, `Cannot write ${file}: ${error.message}`);
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

function register(program, session) {
  program.command('import-csv')
    .description('add the entries of a CSV file (columns name, url, username, password, note; the url goes into the notes)')
    .argument('<db>', 'database name')
    .argument('<file>', 'CSV file; - for standard input (passphrases then come from the terminal)')
    .action(async (db, file, options, command) => {
      const { vault, passphrases, output, io } = session(command, { stdinHoldsData: file === '-' });
      const name = databaseName(db);
      await vault.requireDatabase(name, db);
      const rows = entriesFromCsv(await readInputText(file, io.stdin));
      const passphrase = await vault.unlock(passphrases, name, db);
      const counts = await importRows(vault, name, passphrase, rows);
      const words = [`Imported ${counts.added} of ${rows.length} rows into "${db}".`];
      if (counts.renamed) words.push(`${counts.renamed} took a name with a number, as the name was taken by a different entry.`);
      if (counts.unchanged) words.push(`${counts.unchanged} were already there with the same fields and were skipped.`);
      output.result(words.join('\n'), { database: db, rows: rows.length, ...counts });
    });

  program.command('export-csv')
    .description('write every entry to a CSV file (mode 0600): it holds the passwords in the clear')
    .argument('<db>', 'database name')
    .argument('<file>', 'CSV file to create')
    .option('--force', 'replace the file if it exists')
    .action(async (db, file, options, command) => {
      const { vault, passphrases, output } = session(command);
      const name = databaseName(db);
      const passphrase = await vault.unlock(passphrases, name, db);
      const names = await vault.entryNames(name, passphrase);
      const entries = [];
      for (const [index, entryName] of names.entries()) {
        entries.push(await vault.entry(name, passphrase, entryName, `Reading ${index + 1} of ${names.length}`));
      }
      writePrivateFile(file, csvFromEntries(entries), options.force);
      output.warn(`${file} holds ${entries.length} passwords in the clear. Keep it private and delete it when done.`);
      output.result(`Wrote ${entries.length} entries of "${db}" to ${file}.`, { database: db, file, entries: entries.length });
    });
}

module.exports = { register };
