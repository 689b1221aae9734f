'use strict';
// The CSV layout that browsers and password managers export: a header row
// naming the columns name, url, username, password and note (in any order,
// other columns ignored). The url has no field of its own in an entry, so it
// becomes the first line of the notes, and goes back to its column on export.
const { parse } = require('csv-parse/sync');
const { stringify } = require('csv-stringify/sync');
const { CliError, exitCodes } = require('./exit-codes');

const columns = ['name', 'url', 'username', 'password', 'note'];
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

// Entries ({ name, username, password, notes }) from a CSV text.
function entriesFromCsv(text) {
  let rows;
  try {
    rows = parse(text, {
      bom: true,
      columns: (header) => header.map((column) => column.trim().toLowerCase()),
      skip_empty_lines: true,
      relax_column_count: true,
    });
  } catch (error) {
    throw badCsv(`The CSV file does not parse: ${error.message}`);
  }
  if (rows.length > 0 && !('name' in rows[0]) && !('url' in rows[0])) {
    throw badCsv('The CSV file has no "name" or "url" column in its header row.');
  }
  return rows.map((row, index) => {
    const url = (row.url || '').trim();
    const name = (row.name || '').trim() || siteName(url);
    if (!name) throw badCsv(`Row ${index + 2} of the CSV file has neither a name nor a url.`);
    const notes = [url, row.note || ''].filter(Boolean).join('\n');
    return { name, username: row.username || '', password: row.password || '', notes };
  });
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
  return stringify(records, { header: true, columns });
}

module.exports = { entriesFromCsv, csvFromEntries };
