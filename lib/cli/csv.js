'use strict';
// CSV files in and out. In: the layouts of csv-layouts.js; the urls, code,
// tags and custom fields a layout has become the entry's own, and every
// other column with a value a custom field named after it. Out: the
// columns of this client's own layout, which an import reads back alike.
const { CliError, exitCodes } = require('./exit-codes');
const { layoutOf } = require('./csv-layouts');
const { hasUnsafe, escaped } = require('./safe-text');

const { otpAccepted } = require('./otp-secret');

const exportColumns = ['name', 'url', 'username', 'password', 'note', 'otp', 'tags', 'fields'];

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

const lines = (text, separator = /\n/) => text.split(separator).map((line) => line.trim()).filter(Boolean);

// Bitwarden's fields cell: one "name: value" line per field.
function fieldsFromLines(text) {
  return text.split(/\r?\n/).filter((line) => line.trim() !== '').map((line) => {
    const at = line.indexOf(': ');
    return at < 0 ? { name: line.trim(), value: '', hidden: false }
      : { name: line.slice(0, at).trim(), value: line.slice(at + 2), hidden: false };
  });
}

// This client's fields cell: the fields as JSON, hidden ones too.
function fieldsFromJson(text) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const isField = (field) => field && typeof field.name === 'string' && typeof field.value === 'string'
    && typeof field.hidden === 'boolean';
  return Array.isArray(parsed) && parsed.every(isField)
    ? parsed.map(({ name, value, hidden }) => ({ name, value, hidden })) : null;
}

// Each field under a name of its own: a repeated or empty name gets " (2)", " (3)"...
function uniquelyNamed(fields) {
  const taken = new Set();
  return fields.map((field) => {
    const wanted = field.name || 'field';
    let name = wanted;
    for (let n = 2; taken.has(name); n += 1) name = `${wanted} (${n})`;
    taken.add(name);
    return { ...field, name };
  });
}

// What a row holds: an entry, or the reason it is refused.
function rowOf(cells, row, shape, header) {
  const { columns, kept } = shape;
  const wrongShape = misfit(cells, header, shape);
  if (wrongShape) return { row, refused: wrongShape };
  const cell = (field) => (columns[field] === undefined ? '' : cells[columns[field]]);
  const urls = lines(cell('url'));
  const name = cell('name').trim() || siteName(urls[0] ?? '');
  if (!name) return { row, refused: 'it has neither a name nor a url' };
  if (hasUnsafe(name)) return { row, refused: `its name "${escaped(name)}" holds control characters` };
  const fieldsCell = cell('fields');
  let fields = [];
  if (fieldsCell.trim() !== '') {
    fields = shape.fieldsCell === 'json' ? fieldsFromJson(fieldsCell) : fieldsFromLines(fieldsCell);
    if (!fields) return { row, refused: 'its fields cell is not the JSON list of fields an export writes' };
  }
  const otpCell = cell('otp').trim();
  // A code secret the vault would refuse is kept, as a field, rather than refusing the whole import.
  const otp = otpCell && otpAccepted(otpCell) ? otpCell : '';
  if (otpCell && !otp) fields.push({ name: header[columns.otp].trim(), value: otpCell, hidden: true });
  for (const index of kept) {
    if (cells[index] !== '') fields.push({ name: header[index].replace(/^\ufeff/, '').trim(), value: cells[index], hidden: false });
  }
  return {
    row,
    entry: {
      name,
      username: cell('username'),
      password: cell('password'),
      notes: cell('notes'),
      urls,
      otp,
      tags: [...new Set(lines(cell('tags'), shape.tagsSeparator))],
      fields: uniquelyNamed(fields),
    },
  };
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

// { text, formulaCells }: the CSV text of entries, in this client's own
// layout (urls and tags one a line in their cells, the custom fields as
// JSON); formulaCells counts the cells that begin as a formula does. They
// are written as they are, which another manager's import needs, unless
// spreadsheetSafe, which puts a ' before each for a spreadsheet.
function csvFromEntries(entries, { spreadsheetSafe = false } = {}) {
  let formulaCells = 0;
  const cell = (value) => {
    if (!formulaStart.test(value)) return value;
    formulaCells += 1;
    return spreadsheetSafe ? `${textMark}${value}` : value;
  };
  const records = entries.map((entry) => {
    const record = {
      name: entry.name,
      url: entry.urls.join('\n'),
      username: entry.username,
      password: entry.password,
      note: entry.notes,
      otp: entry.otp,
      tags: entry.tags.join('\n'),
      fields: entry.fields.length ? JSON.stringify(entry.fields) : '',
    };
    return Object.fromEntries(exportColumns.map((column) => [column, cell(record[column])]));
  });
  const { stringify } = require('csv-stringify/sync');
  return { text: stringify(records, { header: true, columns: exportColumns }), formulaCells };
}

module.exports = { readCsv, csvFromEntries };
