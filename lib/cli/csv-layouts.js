'use strict';
// The CSV layouts that browsers and password managers export, and this
// client's own, told apart by their header rows, and the column of each
// that holds an entry's name, username, password, notes, urls, one-time
// code, tags (a folder or group is a tag) and custom fields. A header none
// of them fits is read by the usual column names. Every other column with
// a value becomes a custom field named after the column.
const layouts = [
  { layout: 'vault', signature: ['name', 'url', 'username', 'password', 'note', 'otp', 'tags', 'fields'],
    columns: { name: 'name', username: 'username', password: 'password', notes: 'note', url: 'url', otp: 'otp',
      tags: 'tags', fields: 'fields' },
    fieldsCell: 'json' },
  { layout: 'Bitwarden', signature: ['login_uri', 'login_username', 'login_password'],
    columns: { name: 'name', username: 'login_username', password: 'login_password', notes: 'notes', url: 'login_uri',
      otp: 'login_totp', tags: 'folder', fields: 'fields' },
    fieldsCell: 'lines' },
  { layout: 'KeePassXC', signature: ['group', 'title', 'username', 'password', 'url', 'notes'],
    columns: { name: 'title', username: 'username', password: 'password', notes: 'notes', url: 'url', otp: 'totp',
      tags: 'group' } },
  { layout: 'LastPass', signature: ['url', 'username', 'password', 'extra', 'name', 'grouping'],
    columns: { name: 'name', username: 'username', password: 'password', notes: 'extra', url: 'url', otp: 'totp',
      tags: 'grouping' } },
  { layout: '1Password', signature: ['title', 'url', 'username', 'password', 'otpauth', 'favorite', 'archived', 'tags'],
    columns: { name: 'title', username: 'username', password: 'password', notes: 'notes', url: 'url', otp: 'otpauth',
      tags: 'tags' },
    tagsSeparator: /[,\n]/ },
  { layout: 'Safari', signature: ['title', 'url', 'username', 'password', 'notes', 'otpauth'],
    columns: { name: 'title', username: 'username', password: 'password', notes: 'notes', url: 'url', otp: 'otpauth' } },
  { layout: 'Firefox', signature: ['url', 'username', 'password', 'httprealm', 'formactionorigin', 'guid'],
    columns: { username: 'username', password: 'password', url: 'url' } },
  { layout: 'Chrome or Edge', signature: ['name', 'url', 'username', 'password'],
    columns: { name: 'name', username: 'username', password: 'password', notes: 'note', url: 'url' } },
];

const usualNames = {
  name: ['name', 'title'],
  username: ['username', 'user name', 'login_username', 'login', 'user'],
  password: ['password', 'login_password'],
  notes: ['notes', 'note', 'extra', 'comments'],
  url: ['url', 'login_uri', 'website', 'uri', 'web site'],
  otp: ['otp', 'totp', 'otpauth', 'login_totp'],
  tags: ['tags', 'tag', 'folder', 'group', 'grouping'],
};

const fields = ['name', 'username', 'password', 'notes', 'url', 'otp', 'tags', 'fields'];

// Header cells compared without case, surrounding spaces or a byte-order mark.
const normal = (cell) => cell.replace(/^\ufeff/, '').trim().toLowerCase();

// { layout, columns: { field → header index }, kept: [indexes of the other columns],
//   fieldsCell: how the fields column is written ('lines' of "name: value", or 'json'),
//   tagsSeparator: what separates the tags in their cell }
function layoutOf(header) {
  const normalised = header.map(normal);
  const indexOf = (cell) => normalised.indexOf(cell);
  const known = layouts.find(({ signature }) => signature.every((cell) => indexOf(cell) >= 0));
  const columns = {};
  for (const field of fields) {
    const candidates = known ? [known.columns[field]].filter(Boolean) : usualNames[field] ?? [];
    const index = candidates.map(indexOf).find((found) => found >= 0);
    if (index !== undefined) columns[field] = index;
  }
  const used = new Set(Object.values(columns));
  const kept = header.map((cell, index) => index).filter((index) => !used.has(index) && normalised[index] !== '');
  return {
    layout: known ? known.layout : null,
    columns,
    kept,
    fieldsCell: known?.fieldsCell ?? 'lines',
    tagsSeparator: known?.tagsSeparator ?? /\n/,
  };
}

module.exports = { layoutOf };
