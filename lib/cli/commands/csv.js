'use strict';
// import-csv and export-csv: the layouts of browsers' and password managers'
// exports. An import is one addMany: one lock, one save, all or nothing.
const fs = require('node:fs');
const { CliError, exitCodes } = require('../exit-codes');
const { readInputText } = require('../input-text');
const { readCsv, csvFromEntries } = require('../csv');
const { planImport, namesToCompare } = require('../import-plan');
const { escaped } = require('../safe-text');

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

function columnsWords({ layout, used, kept }) {
  const lines = [`Read the file as ${layout ? `a ${layout} export` : 'a CSV file of the usual column names'}: ` +
    used.map(([field, column]) => `${field} from "${column}"`).join(', ')];
  if (kept.length) lines.push(`Kept as custom fields: ${kept.map((column) => `"${column}"`).join(', ')}.`);
  return lines.join('\n');
}

function reportWords(db, rows, plan, refused) {
  const lines = [`Imported into "${db}": ${plan.toAdd.length} of ${rows.length} rows added, ` +
    `${plan.skipped.length} skipped as already present, ${refused.length} refused.`];
  for (const { row, name } of plan.renamed) {
    lines.push(`  row ${row.row}: added as "${escaped(name)}", as "${escaped(row.entry.name)}" holds a different entry`);
  }
  for (const row of refused) lines.push(`  row ${row.row} refused: ${row.refused} (line ${row.line})`);
  return lines.join('\n');
}

function register(kit) {
  kit.action(kit.vaultCommand('import-csv')
    .description('add the rows of a browser\'s or password manager\'s CSV export as entries, in one save; ' +
      'urls, one-time codes, folders and custom fields become the entry\'s own, other columns custom fields')
    .argument('<file>', 'CSV file; - for standard input (passphrases then come from the terminal)')
    .option('--allow-empty-passwords', 'import a file that has no password column'),
  async ({ db, name, access, open, output, io }, [file], options) => {
    await access.requireDatabase(name, db);
    const read = readCsv(await readInputText(file, io.stdin, 'the CSV file'), options);
    output.note(columnsWords(read));
    const vault = await open();
    const accepted = read.rows.filter((row) => row.entry);
    const refused = read.rows.filter((row) => row.refused);
    // One list of what is there, then in one call the entries whose name and username a row has.
    const existing = await vault.entries();
    const wanted = namesToCompare(accepted, existing);
    const whole = new Map();
    if (wanted.length) {
      (await vault.entriesNamed(wanted)).forEach((entry, i) => { if (entry) whole.set(wanted[i], entry); });
    }
    // An entry removed since the list reads as get() reads it: a failure that says so.
    const plan = await planImport(accepted, existing, (entryName) => whole.get(entryName) ?? vault.entry(entryName));
    if (plan.toAdd.length) await vault.addMany(plan.toAdd, { existing: 'fail' });
    output.result(reportWords(db, read.rows, plan, refused), {
      database: db,
      layout: read.layout,
      columns: Object.fromEntries(read.used),
      kept_as_fields: read.kept,
      rows: read.rows.length,
      added: plan.toAdd.map((entry) => entry.name),
      skipped: plan.skipped.map(({ name: entryName }) => entryName),
      refused: refused.map(({ row, line, refused: why }) => ({ row, line, reason: why })),
    });
  }, { stdinHoldsData: ([file]) => file === '-' });

  kit.action(kit.vaultCommand('export-csv')
    .description('write every entry to a CSV file (mode 0600): it holds the passwords in the clear')
    .argument('<file>', 'CSV file to create')
    .option('--force', 'replace the file if it exists')
    .option('--spreadsheet-safe', 'put a \' before each cell that a spreadsheet would run as a formula ' +
      '(one beginning with =, +, -, @, a tab or a carriage return), for a file to open in a spreadsheet ' +
      'rather than import into another password manager'),
  async ({ db, open, output }, [file], options) => {
    const vault = await open();
    // One list, then every entry in one call from the document the open vault holds: the file is
    // read once. An entry removed by another process between the two calls is left out.
    const entries = (await vault.entriesNamed(await vault.list())).filter((entry) => entry !== null);
    const spreadsheetSafe = Boolean(options.spreadsheetSafe);
    const { text, formulaCells } = csvFromEntries(entries, { spreadsheetSafe });
    writePrivateFile(file, text, options.force);
    output.warn(`${file} holds ${entries.length} passwords in the clear. Keep it private and delete it when done.`);
    if (formulaCells && !spreadsheetSafe) {
      output.warn(`${formulaCells} of its cells begin with =, +, -, @, a tab or a carriage return, which a spreadsheet ` +
        'runs as a formula when it opens the file. They are written exactly, as another password manager\'s import ' +
        'needs them; to open the passwords in a spreadsheet, write the file with --spreadsheet-safe instead.');
    }
    output.result(`Wrote ${entries.length} entries of "${db}" to ${file}` +
      `${spreadsheetSafe && formulaCells ? `, a ' before ${formulaCells} cells that a spreadsheet would run as formulas` : ''}.`,
    { database: db, file, entries: entries.length, formula_cells: formulaCells, spreadsheet_safe: spreadsheetSafe });
  });
}

module.exports = { register };
