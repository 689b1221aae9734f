'use strict';
// The CSV layouts that browsers and password managers export, told apart by
// their header rows, and the column of each that holds an entry's name,
// username, password, notes and url. A header none of them fits is read by
// the usual column names (name or title, username, password, notes, url).
const layouts = [
  { layout: 'Bitwarden', signature: ['login_uri', 'login_username', 'login_password'],
    columns: { name: 'name', username: 'login_username', password: 'login_password', notes: 'notes', url: 'login_uri' } },
  { layout: 'KeePassXC', signature: ['group', 'title', 'username', 'password', 'url', 'notes'],
    columns: { name: 'title', username: 'username', password: 'password', notes: 'notes', url: 'url' } },
  { layout: 'LastPass', signature: ['url', 'username', 'password', 'extra', 'name', 'grouping'],
    columns: { name: 'name', username: 'username', password: 'password', notes: 'extra', url: 'url' } },
  { layout: '1Password', signature: ['title', 'url', 'username', 'password', 'otpauth', 'favorite', 'archived', 'tags'],
    columns: { name: 'title', username: 'username', password: 'password', notes: 'notes', url: 'url' } },
  { layout: 'Safari', signature: ['title', 'url', 'username', 'password', 'notes', 'otpauth'],
    columns: { name: 'title', username: 'username', password: 'password', notes: 'notes', url: 'url' } },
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
};

const fields = ['name', 'username', 'password', 'notes', 'url'];

// Header cells compared without case, surrounding spaces or a byte-order mark.
const normal = (cell) => cell.replace(/^\ufeff/, '').trim().toLowerCase();

// { layout, columns: { field → header index }, kept: [indexes of the other columns] }
function layoutOf(header) {
  const normalised = header.map(normal);
  const indexOf = (cell) => normalised.indexOf(cell);
  const known = layouts.find(({ signature }) => signature.every((cell) => indexOf(cell) >= 0));
  const columns = {};
  for (const field of fields) {
    const candidates = known ? [known.columns[field]].filter(Boolean) : usualNames[field];
    const index = candidates.map(indexOf).find((found) => found >= 0);
    if (index !== undefined) columns[field] = index;
  }
  const used = new Set(Object.values(columns));
  const kept = header.map((cell, index) => index).filter((index) => !used.has(index) && normalised[index] !== '');
  return { layout: known ? known.layout : null, columns, kept };
}

module.exports = { layoutOf };
