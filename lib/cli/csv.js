'use strict';
// CSV files in and out. In: the layouts of csv-layouts.js; every column that
// is no field of an entry is kept in its notes, the url first. Out: the
// columns name, url, username, password and note, the url taken back out of
// the notes' first line.
const { CliError, exitCodes } = require('./exit-codes');
const { layoutOf } = require('./csv-layouts');
const { hasUnsafe, escaped } = require('./safe-text');

const exportColumns = ['name', 'url', 'username', 'password', 'note'];
const urlLine = /^[a-z][a-z0-9+.-]*:\/\/\S*$/i;

function badCsv(message) {
  return new CliError(exitCodes.badInput, 'bad_csv', message);
}

function siteName(url) {
  try {
    return new URL(url).hostname || url;
  } catch {
    return url;
  }
}

function parseRecords(text) {
  const { parse } = require('csv-parse/sync');
  try {
    return parse(text, { bom: true, skip_empty_lines: true, relax_column_count: true, info: true });
  } catch (error) {
    throw badCsv(`The CSV file does not parse: ${error.message}`);
  }
}

// The first line of each record in the file, from the line each ends on
// and the empty lines skipped so far.
function firstLines(records) {
  let endOfLast = 0;
  let emptySoFar = 0;
  return records.map(({ info }) => {
    const first = endOfLast + 1 + (info.empty_lines - emptySoFar);
    [endOfLast, emptySoFar] = [info.lines, info.empty_lines];
    return first;
  });
}

// Why a row that does not have a cell for each column of the header is
// refused: a cell with a comma that is not quoted shifts the cells after it,
// so no cell of such a row can be trusted to be what its column says.
function misfit(cells, header, { columns }) {
  if (cells.length === header.length) return null;
  const lacking = columns.password !== undefined && columns.password >= cells.length ? ', none for the password' : '';
  return `it has ${cells.length} cells where the header row has ${header.length}${lacking}`;
}

// What a row holds: an entry, or the reason it is refused.
function rowOf(cells, row, shape, header) {
  const { columns, kept } = shape;
  const wrongShape = misfit(cells, header, shape);
  if (wrongShape) return { row, refused: wrongShape };
  const cell = (field) => (columns[field] === undefined ? '' : cells[columns[field]]);
  const url = cell('url').trim();
  const name = cell('name').trim() || siteName(url);
  const extra = kept.map((index) => [header[index].trim(), cells[index]])
    .filter(([, value]) => value !== '')
    .map(([column, value]) => `${column}: ${value}`);
  const notes = [url, cell('notes'), ...extra].filter(Boolean).join('\n');
  if (!name) return { row, refused: 'it has neither a name nor a url' };
  if (hasUnsafe(name)) return { row, refused: `its name "${escaped(name)}" holds control characters` };
  return { row, entry: { name, username: cell('username'), password: cell('password'), notes } };
}

// { layout, used: [[field, column]], kept: [column], rows: [{ row, line, entry | refused }] },
// rows numbered from 1 after the header row, lines from 1 at the top of the file.
function readCsv(text, { allowEmptyPasswords = false } = {}) {
  const records = parseRecords(text);
  if (records.length === 0) throw badCsv('The CSV file is empty: it has no header row.');
  const lines = firstLines(records);
  const [header, ...body] = records.map(({ record }) => record);
  const shape = layoutOf(header);
  if (shape.columns.name === undefined && shape.columns.url === undefined) {
    throw badCsv('The CSV file has no name, title or url column in its header row.');
  }
  if (shape.columns.password === undefined && !allowEmptyPasswords) {
    throw badCsv(`The CSV file has no password column (its columns: ${header.join(', ')}). ` +
      'Nothing was imported; --allow-empty-passwords imports it without passwords.');
  }
  return {
    layout: shape.layout,
    used: Object.entries(shape.columns).map(([field, index]) => [field, header[index].trim()]),
    kept: shape.kept.map((index) => header[index].trim()),
    rows: body.map((cells, index) => ({ line: lines[index + 1], ...rowOf(cells, index + 1, shape, header) })),
  };
}

// What a spreadsheet reads as the start of a formula (the full-width signs
// too, which some read as their ASCII forms), and what makes it text instead.
const formulaStart = /^[=+\-@\t\r\uff1d\uff0b\uff0d\uff20]/;
const textMark = "'";

// { text, formulaCells }: the CSV text of entries, with the url taken back
// out of the notes; formulaCells counts the cells that begin as a formula
// does. They are written as they are, which another manager's import needs,
// unless spreadsheetSafe, which puts a ' before each for a spreadsheet.
function csvFromEntries(entries, { spreadsheetSafe = false } = {}) {
  let formulaCells = 0;
  const cell = (value) => {
    if (!formulaStart.test(value)) return value;
    formulaCells += 1;
    return spreadsheetSafe ? `${textMark}${value}` : value;
  };
  const records = entries.map(({ name, username, password, notes }) => {
    const [first, ...rest] = notes.split('\n');
    const hasUrl = urlLine.test(first);
    const record = {
      name, url: hasUrl ? first : '', username, password, note: hasUrl ? rest.join('\n') : notes,
    };
    return Object.fromEntries(exportColumns.map((column) => [column, cell(record[column])]));
  });
  const { stringify } = require('csv-stringify/sync');
  return { text: stringify(records, { header: true, columns: exportColumns }), formulaCells };
}

module.exports = { readCsv, csvFromEntries };
