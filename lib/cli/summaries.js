'use strict';
// The lines of `list --long` and `find --long`: each entry's name, username
// and last change, in columns as wide as their widest cell.
const { escaped } = require('./safe-text');

function summaryLines(summaries) {
  const rows = summaries.map(({ name, username, changed }) => [escaped(name), escaped(username), changed]);
  const widths = [0, 1].map((column) => rows.reduce((widest, row) => Math.max(widest, row[column].length), 0));
  return rows.map(([name, username, changed]) =>
    `${name.padEnd(widths[0])}  ${username.padEnd(widths[1])}  ${changed}`.trimEnd()).join('\n');
}

module.exports = { summaryLines };
