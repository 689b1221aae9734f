'use strict';
// How an entry's fields are kept as properties (a map of names to strings,
// as every client of the file format sees them): URLs and tags one per line
// in "urls" and "tags", the one-time-code secret as an otpauth:// URI in
// "otp", a custom field NAME in "field:NAME" (shown) or "hidden:NAME"
// (masked). An empty list or otp is no property at all. Properties of other
// names, written by other clients, are never touched here: the native side
// changes only the properties an edit names.
const OTPAuth = require('otpauth');

const shownPrefix = 'field:';
const hiddenPrefix = 'hidden:';
const newEntryKeys = new Set(['name', 'username', 'password', 'notes', 'urls', 'otp', 'tags', 'fields']);
const changeKeys = new Set([...newEntryKeys].filter((key) => key !== 'name'));
const hashes = new Set(['SHA1', 'SHA256', 'SHA512']);

// A rejection with one of the vault's codes.
function failure(code, message) {
  return Object.assign(new Error(message), { code });
}

function checkString(value, what) {
  if (typeof value !== 'string') throw new TypeError(`${what} must be a string`);
  return value;
}

function checkKeys(object, known, what) {
  for (const key of Object.keys(object)) {
    if (!known.has(key)) throw new TypeError(`${what}.${key} is no property of an entry`);
  }
}

// A list of URLs or tags as one property's text; none for an empty list.
function listText(list, what) {
  if (!Array.isArray(list)) throw new TypeError(`${what} must be an array of strings`);
  list.forEach((item, index) => {
    checkString(item, `${what}[${index}]`);
    if (item === '' || /[\r\n]/.test(item)) {
      throw failure('invalid_list_item', `${what}[${index}] is empty or holds a line break`);
    }
  });
  return list.length ? list.join('\n') : undefined;
}

// The items of a list property; lines left empty by another client are none.
function listOf(text) {
  return text ? text.split('\n').filter((item) => item !== '') : [];
}

// The TOTP that an otpauth:// URI describes, if code() can compute it.
function totpOf(uri) {
  let otp;
  try {
    otp = OTPAuth.URI.parse(uri);
  } catch {
    return null;
  }
  const usable = otp instanceof OTPAuth.TOTP && hashes.has(otp.algorithm)
    && otp.digits >= 6 && otp.digits <= 8 && otp.secret.bytes.length > 0;
  return usable ? otp : null;
}

// The otp property of what was given: a URI as it is, once checked; a bare
// base32 secret (spaces, lower case and padding allowed) as a URI with
// RFC 6238's defaults (SHA-1, 6 digits, 30 s) labelled with the entry's name.
function otpText(given, entryName, what) {
  checkString(given, what);
  if (given === '') return undefined;
  if (/^otpauth:/i.test(given)) {
    if (!totpOf(given)) {
      throw failure('invalid_otp', `${what} is no otpauth://totp/ URI with a secret, SHA1, SHA256 or SHA512, and 6 to 8 digits`);
    }
    return given;
  }
  let secret;
  try {
    secret = OTPAuth.Secret.fromBase32(given.replace(/\s+/g, '').toUpperCase());
  } catch {
    secret = null;
  }
  if (!secret || secret.bytes.length === 0) {
    throw failure('invalid_otp', `${what} is neither an otpauth:// URI nor a base32 secret`);
  }
  return new OTPAuth.TOTP({ secret, label: entryName, issuer: '' }).toString();
}

// The custom fields as [name, value] properties.
function fieldProperties(fields, what) {
  if (!Array.isArray(fields)) throw new TypeError(`${what} must be an array`);
  const names = new Set();
  return fields.map((field, index) => {
    const at = `${what}[${index}]`;
    if (field === null || typeof field !== 'object') throw new TypeError(`${at} must be an object`);
    const name = checkString(field.name, `${at}.name`);
    const value = checkString(field.value, `${at}.value`);
    const hidden = field.hidden ?? false;
    if (typeof hidden !== 'boolean') throw new TypeError(`${at}.hidden must be a boolean`);
    if (name === '' || names.has(name)) {
      throw failure('invalid_field_name', `${at}.name is empty or names another field too`);
    }
    names.add(name);
    return [(hidden ? hiddenPrefix : shownPrefix) + name, value];
  });
}

// A new entry as the native side takes it: its name, then property names and
// values in turn. The three properties every entry has are always there.
function newEntryFields(entry, what) {
  if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) {
    throw new TypeError(`${what} must be an object`);
  }
  checkKeys(entry, newEntryKeys, what);
  const name = checkString(entry.name, `${what}.name`);
  const fields = [name];
  const put = (key, value) => { if (value !== undefined) fields.push(key, value); };
  for (const key of ['username', 'password', 'notes']) {
    put(key, entry[key] === undefined ? '' : checkString(entry[key], `${what}.${key}`));
  }
  if (entry.urls !== undefined) put('urls', listText(entry.urls, `${what}.urls`));
  if (entry.otp !== undefined) put('otp', otpText(entry.otp, name, `${what}.otp`));
  if (entry.tags !== undefined) put('tags', listText(entry.tags, `${what}.tags`));
  if (entry.fields !== undefined) {
    for (const [key, value] of fieldProperties(entry.fields, `${what}.fields`)) put(key, value);
  }
  return fields;
}

// An edit as the native side takes it: the prefixes of the properties it
// replaces, the properties it removes, the names and values it sets.
function changeFields(entryName, changes) {
  if (changes === null || typeof changes !== 'object' || Array.isArray(changes)) {
    throw new TypeError('changes must be an object');
  }
  if (changes.name !== undefined && changes.name !== entryName) {
    throw new TypeError('changes.name cannot change the name: use rename()');
  }
  checkKeys(changes, new Set([...changeKeys, 'name']), 'changes');
  const replaced = [];
  const removed = [];
  const set = [];
  const setOrRemove = (key, text) => {
    if (text === undefined) removed.push(key);
    else set.push(key, text);
  };
  for (const key of ['username', 'password', 'notes']) {
    if (changes[key] !== undefined) set.push(key, checkString(changes[key], `changes.${key}`));
  }
  if (changes.urls !== undefined) setOrRemove('urls', listText(changes.urls, 'changes.urls'));
  if (changes.otp !== undefined) setOrRemove('otp', otpText(changes.otp, entryName, 'changes.otp'));
  if (changes.tags !== undefined) setOrRemove('tags', listText(changes.tags, 'changes.tags'));
  if (changes.fields !== undefined) {
    replaced.push(shownPrefix, hiddenPrefix);
    for (const [key, value] of fieldProperties(changes.fields, 'changes.fields')) set.push(key, value);
  }
  return { replaced, removed, set };
}

// An entry from its name and its properties' names and values in turn, as
// the native side answers it. Custom fields come in byte order of their
// property names: the shown ones by name, then the hidden ones by name.
function entryOf(fields) {
  const entry = { name: fields[0], username: '', password: '', notes: '', urls: [], otp: '', tags: [], fields: [] };
  for (let i = 1; i + 1 < fields.length; i += 2) {
    const key = fields[i];
    const value = fields[i + 1];
    if (key === 'username' || key === 'password' || key === 'notes' || key === 'otp') entry[key] = value;
    else if (key === 'urls' || key === 'tags') entry[key] = listOf(value);
    else if (key.startsWith(shownPrefix)) entry.fields.push({ name: key.slice(shownPrefix.length), value, hidden: false });
    else if (key.startsWith(hiddenPrefix)) entry.fields.push({ name: key.slice(hiddenPrefix.length), value, hidden: true });
  }
  return entry;
}

// The code of an otp property at time (milliseconds since the epoch) and the
// whole seconds it stays valid.
function codeAt(otp, time) {
  const totp = totpOf(otp);
  if (!totp) throw failure('invalid_otp', 'the entry\'s one-time-code secret is no usable otpauth://totp/ URI');
  const remaining = totp.remaining({ timestamp: time });
  return { code: totp.generate({ timestamp: time }), validFor: Math.ceil(remaining / 1000) };
}

module.exports = { failure, newEntryFields, changeFields, entryOf, listOf, codeAt };
