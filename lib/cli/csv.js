'use strict';
// CSV files in and out. In: the layouts of csv-layouts.js; every column that
// is no field of an entry is kept in its notes, the url first. Out: the
// columns name, url, username, password and note, the url taken back out of
// the notes' first line.
const { parse } = require('csv-parse/sync');
const { stringify } = require('csv-stringify/sync');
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
  try {
    return parse(text, { bom: true, skip_empty_lines: true, relax_column_count: true });
  } catch (error) {
    throw badCsv(`The CSV file does not parse: ${error.message}`);
  }
}

// What a row holds: an entry, or the reason it is refused.
function rowOf(cells, row, { columns, kept }, header) {
  const cell = (field) => (columns[field] === undefined ? '' : cells[columns[field]] ?? '');
  const url = cell('url').trim();
  const name = cell('name').trim() || siteName(url);
  const extra = kept.map((index) => [header[index].trim(), cells[index] ?? ''])
    .filter(([, value]) => value !== '')
    .map(([column, value]) => `${column}: ${value}`);
  const notes = [url, cell('notes'), ...extra].filter(Boolean).join('\n');
  if (!name) return { row, refused: 'it has neither a name nor a url' };
  if (hasUnsafe(name)) return { row, refused: `its name "${escaped(name)}" holds control characters` };
  return { row, entry: { name, username: cell('username'), password: cell('password'), notes } };
}

// { layout, used: [[field, column]], kept: [column], rows: [{ row, entry | refused }] },
// rows numbered from 1 after the header row.
function readCsv(text, { allowEmptyPasswords = false } = {}) {
  const records = parseRecords(text);
  if (records.length === 0) throw badCsv('The CSV file is empty: it has no header row.');
  const [header, ...body] = records;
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
    rows: body.map((cells, index) => rowOf(cells, index + 1, shape, header)),
  };
}

// The CSV text of entries, with the url taken back out of the notes.
function csvFromEntries(entries) {
  const records = entries.map(({ name, username, password, notes }) => {
    const [first, ...rest] = notes.split('\n');
    const hasUrl = urlLine.test(first);
    return {
      name, url: hasUrl ? first : '', username, password, note: hasUrl ? rest.join('\n') : notes,
    };
  });
  return stringify(records, { header: true, columns: exportColumns });
}

module.exports = { readCsv, csvFromEntries };
