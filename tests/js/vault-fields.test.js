'use strict';
// An entry's URLs, one-time-code secret, tags and custom fields: kept as
// properties of their own through every change, beside the properties of
// other clients; carried both ways with a client that knows only the 14
// functions; checked before anything runs; codes by RFC 6238.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const OTPAuth = require('otpauth');
const { bridge, fileOf, freshName } = require('./support');
const bridgeVault = require('../../lib/vault');

const rejectsCode = (promise, code) => assert.rejects(promise, (error) => error.code === code);

// The properties as the 14 functions show them.
const propertiesBy14 = (name, entryName) => JSON.parse(bridge.fetchEntry(name, 'pass', entryName)).data.properties;

const otpUri = 'otpauth://totp/Git:me?secret=GEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8&period=60&issuer=Git';
const full = {
  name: 'git',
  username: 'me',
  password: 's3cret',
  notes: 'two\nlines',
  urls: ['https://git.example/login', 'https://ünïcode.example/🔑'],
  otp: otpUri,
  tags: ['work', 'code review'],
  fields: [{ name: 'pin', value: '1234', hidden: true }, { name: 'account', value: 'A-7', hidden: false }],
};
// As get() answers it: shown fields by name, then hidden ones.
const fullAnswered = { ...full, fields: [full.fields[1], full.fields[0]] };

test('every field goes through add, get, getMany, addMany, edit, history and restore', async () => {
  const name = freshName('fields');
  const vault = await bridgeVault.create(name, 'pass');
  await vault.add(full);
  assert.deepEqual(await vault.get('git'), fullAnswered);
  assert.deepEqual(propertiesBy14(name, 'git'), {
    username: 'me', password: 's3cret', notes: 'two\nlines',
    urls: 'https://git.example/login\nhttps://ünïcode.example/🔑', otp: otpUri, tags: 'work\ncode review',
    'field:account': 'A-7', 'hidden:pin': '1234',
  });

  await vault.addMany([{ ...full, name: 'copy 1' }, { name: 'copy 2', tags: ['x'] }]);
  assert.deepEqual(await vault.getMany(['copy 1', 'git', 'copy 2']), [
    { ...fullAnswered, name: 'copy 1' }, fullAnswered,
    { name: 'copy 2', username: '', password: '', notes: '', urls: [], otp: '', tags: ['x'], fields: [] },
  ]);

  // Only what is given changes; a list given replaces the list; empty removes the property.
  await vault.edit('git', { urls: ['https://new.example'] });
  assert.deepEqual(await vault.get('git'), { ...fullAnswered, urls: ['https://new.example'] });
  await vault.edit('git', { fields: [{ name: 'recovery', value: 'r', hidden: true }], tags: [], otp: '', password: 'n3w' });
  const edited = { ...fullAnswered, urls: ['https://new.example'], password: 'n3w', tags: [], otp: '',
    fields: [{ name: 'recovery', value: 'r', hidden: true }] };
  assert.deepEqual(await vault.get('git'), edited);
  assert.deepEqual(Object.keys(propertiesBy14(name, 'git')).sort(),
    ['hidden:recovery', 'notes', 'password', 'urls', 'username']);

  // Each version holds its fields; a restore brings them all back.
  const versions = await vault.history('git');
  assert.deepEqual(versions.map(({ entry }) => entry), [fullAnswered, { ...fullAnswered, urls: ['https://new.example'] }, edited]);
  await vault.restore('git', versions[0].id);
  assert.deepEqual(await vault.get('git'), fullAnswered);
  await vault.remove('git');
  await vault.restore('git', versions[1].id);
  assert.deepEqual(await vault.get('git'), { ...fullAnswered, urls: ['https://new.example'] });
});

test('a bare base32 secret is kept as an otpauth URI with the defaults', async () => {
  const vault = await bridgeVault.create(freshName('bare'), 'pass');
  await vault.add({ name: 'mail', otp: 'gezd gnbv gy3t qojq' });
  const { otp } = await vault.get('mail');
  const parsed = OTPAuth.URI.parse(otp);
  assert.ok(parsed instanceof OTPAuth.TOTP);
  assert.deepEqual([parsed.secret.base32, parsed.algorithm, parsed.digits, parsed.period, parsed.label],
    ['GEZDGNBVGY3TQOJQ', 'SHA1', 6, 30, 'mail']);
  await vault.edit('mail', { otp: 'JBSWY3DPEHPK3PXP' });
  assert.match((await vault.get('mail')).otp, /^otpauth:\/\/totp\/mail\?secret=JBSWY3DPEHPK3PXP&/);
});

// An entry another client wrote with properties of its own (beside field-like names that are not fields).
function documentWithForeignProperties() {
  const properties = {
    username: 'me', password: 'pw', notes: '', colour: 'red', 'x-app:icon': 'cat', fields: 'not a field',
    hidden: 'not hidden', 'field:pin': '1',
  };
  const entry = { edited: '0', name: 'mail', properties };
  return {
    edited: '1', name: '', entries: { mail: entry },
    log: [{ action: 'ADD', entry, entry_name: 'mail', id: 'a'.repeat(32), parent_id: '', t: '1' }],
  };
}

test('properties another client wrote stay through every change', async () => {
  const source = freshName('foreign-source');
  assert.equal(bridge.writeData(source, 'pass', JSON.stringify(documentWithForeignProperties())), true);
  const name = freshName('foreign');
  assert.equal(bridge.createDbFromRemote(name, bridge.fetchSalt(source), bridge.fetchEncrypted(source)), true);
  const vault = await bridgeVault.open(name, 'pass');
  const foreign = { colour: 'red', 'x-app:icon': 'cat', fields: 'not a field', hidden: 'not hidden' };
  const keptForeign = (entryName) => {
    const properties = propertiesBy14(name, entryName);
    return Object.fromEntries(Object.keys(foreign).map((key) => [key, properties[key]]));
  };
  const changes = [
    ['edit of a property', () => vault.edit('mail', { username: 'other' })],
    ['edit of every list', () => vault.edit('mail', { urls: ['u'], otp: 'JBSWY3DP', tags: ['t'], fields: [{ name: 'f', value: 'v' }] })],
    ['edit that empties every list', () => vault.edit('mail', { urls: [], otp: '', tags: [], fields: [] })],
    ['rename', () => vault.rename('mail', 'post').then(() => vault.rename('post', 'mail'))],
    ['restore', async () => vault.restore('mail', (await vault.history('mail'))[1].id)],
  ];
  for (const [label, change] of changes) {
    await change();
    assert.deepEqual(keptForeign('mail'), foreign, label);
  }
  // The restored version is the one after the first edit, with the field the other client wrote.
  assert.deepEqual((await vault.get('mail')).fields, [{ name: 'pin', value: '1', hidden: false }]);
});

// Two devices: A with the vault, B with a client of the 14 functions only.
test('a client that knows only the 14 functions carries the fields both ways; its edit is named in fieldsLost', async () => {
  const a = freshName('fields-a');
  const b = freshName('fields-b');
  const vault = await bridgeVault.create(a, 'pass');
  await vault.add(full);
  await vault.add({ name: 'plain', password: 'p' });
  let texts = await vault.exportTexts();
  assert.equal(bridge.createDbFromRemote(b, texts.salt, texts.content), true);

  // B lists and shows them as properties.
  assert.deepEqual(JSON.parse(bridge.fetchEntries(b, 'pass')).data, ['git', 'plain']);
  assert.deepEqual(propertiesBy14(b, 'git'), propertiesBy14(a, 'git'));

  // A adds fields elsewhere; B's merge carries them over unchanged.
  await vault.add({ ...full, name: 'later' });
  texts = await vault.exportTexts();
  JSON.parse(bridge.mergeDb(b, 'pass', 'pass', texts.salt, texts.content));
  assert.deepEqual(propertiesBy14(b, 'later'), propertiesBy14(a, 'later'));

  // B's editEntry writes the three properties only, as it always has.
  const stored = JSON.parse(bridge.editEntry(b, 'pass', JSON.stringify({ entry_name: 'git', username: 'me', password: 'from b' }))).data;
  assert.deepEqual(Object.keys(stored.properties).sort(), ['notes', 'password', 'username']);
  JSON.parse(bridge.editEntry(b, 'pass', JSON.stringify({ entry_name: 'plain', username: 'u', password: 'p2' })));

  const report = await vault.merge(bridge.fetchSalt(b), bridge.fetchEncrypted(b));
  assert.deepEqual(report.changed, ['git', 'plain']);
  assert.deepEqual(report.fieldsLost, ['git']);
  const merged = await vault.get('git');
  assert.deepEqual([merged.password, merged.urls, merged.otp, merged.tags, merged.fields], ['from b', [], '', [], []]);

  // The version before B's edit brings the fields back, with B's password kept.
  const versions = await vault.history('git');
  const { urls, otp, tags, fields } = versions.at(-2).entry;
  await vault.edit('git', { urls, otp, tags, fields });
  assert.deepEqual(await vault.get('git'), { ...fullAnswered, password: 'from b', notes: '' });
});

// RFC 6238, Appendix B: the seeds are ASCII, 20, 32 and 64 bytes long.
const seeds = {
  SHA1: '12345678901234567890',
  SHA256: '12345678901234567890123456789012',
  SHA512: '1234567890123456789012345678901234567890123456789012345678901234',
};
const vectors = [
  [59, '94287082', '46119246', '90693936'],
  [1111111109, '07081804', '68084774', '25091201'],
  [1111111111, '14050471', '67062674', '99943326'],
  [1234567890, '89005924', '91819424', '93441116'],
  [2000000000, '69279037', '90698825', '38618901'],
  [20000000000, '65353130', '77737706', '47863826'],
];
const uriOf = (seed, algorithm, digits, period) => `otpauth://totp/rfc?secret=${
  OTPAuth.Secret.fromLatin1(seed).base32}&algorithm=${algorithm}&digits=${digits}&period=${period}`;

test("code() answers RFC 6238's test vectors, the 6-digit codes and other periods", async () => {
  const vault = await bridgeVault.create(freshName('codes'), 'pass');
  const algorithms = Object.keys(seeds);
  await vault.addMany([
    ...algorithms.map((algorithm) => ({ name: algorithm, otp: uriOf(seeds[algorithm], algorithm, 8, 30) })),
    { name: 'six digits', otp: uriOf(seeds.SHA1, 'SHA1', 6, 30) },
    { name: 'a minute', otp: uriOf(seeds.SHA1, 'SHA1', 8, 60) },
    { name: 'bare secret', otp: OTPAuth.Secret.fromLatin1(seeds.SHA1).base32 },
  ]);
  for (const [seconds, ...codes] of vectors) {
    const time = seconds * 1000;
    for (const [index, algorithm] of algorithms.entries()) {
      assert.deepEqual(await vault.code(algorithm, { time }), { code: codes[index], validFor: 30 - (seconds % 30) },
        `${algorithm} at ${seconds}`);
    }
    assert.equal((await vault.code('six digits', { time })).code, codes[0].slice(2));
    assert.equal((await vault.code('bare secret', { time })).code, codes[0].slice(2));
  }
  // A period of 60 s: the counter of 30 s at twice the time; validFor counts whole seconds up.
  assert.deepEqual(await vault.code('a minute', { time: 119_000 }), { code: '94287082', validFor: 1 });
  assert.deepEqual(await vault.code('a minute', { time: 60_500 }), { code: '94287082', validFor: 60 });
  assert.deepEqual(await vault.code('SHA1', { time: 59_999 }), { code: '94287082', validFor: 1 });
  // Without a time, the clock's.
  const now = await vault.code('SHA1');
  assert.match(now.code, /^\d{8}$/);
  assert.ok(now.validFor >= 1 && now.validFor <= 30);

  await vault.add({ name: 'none' });
  await rejectsCode(vault.code('none'), 'otp_not_set');
  await rejectsCode(vault.code('missing'), 'entry_does_not_exist');
  await assert.rejects(vault.code('SHA1', { time: -1 }), RangeError);
  await assert.rejects(vault.code('SHA1', { time: '59' }), RangeError);
});

test('fields that do not check are refused with their codes before anything is written', async () => {
  const name = freshName('refused');
  const vault = await bridgeVault.create(name, 'pass');
  await vault.add({ name: 'mail', otp: 'JBSWY3DP' });
  const before = fs.readFileSync(fileOf(name));
  const secret = 'secret=JBSWY3DPEHPK3PXP';
  const refused = [
    ['a URL with a line break', { urls: ['https://a\nhttps://b'] }, 'invalid_list_item'],
    ['a URL with a carriage return', { urls: ['https://a\r'] }, 'invalid_list_item'],
    ['an empty URL', { urls: ['https://a', ''] }, 'invalid_list_item'],
    ['a tag with a line break', { tags: ['work\nhome'] }, 'invalid_list_item'],
    ['an empty tag', { tags: [''] }, 'invalid_list_item'],
    ['no base32', { otp: 'not base32!' }, 'invalid_otp'],
    ['an otpauth URI without a secret', { otp: 'otpauth://totp/x?digits=6' }, 'invalid_otp'],
    ['a counter-based code', { otp: `otpauth://hotp/x?${secret}&counter=1` }, 'invalid_otp'],
    ['nine digits', { otp: `otpauth://totp/x?${secret}&digits=9` }, 'invalid_otp'],
    ['five digits', { otp: `otpauth://totp/x?${secret}&digits=5` }, 'invalid_otp'],
    ['a hash RFC 6238 does not name', { otp: `otpauth://totp/x?${secret}&algorithm=SHA3-256` }, 'invalid_otp'],
    ['a period of none', { otp: `otpauth://totp/x?${secret}&period=0` }, 'invalid_otp'],
    ['an empty field name', { fields: [{ name: '', value: 'v' }] }, 'invalid_field_name'],
    ['a field name twice', { fields: [{ name: 'pin', value: '1' }, { name: 'pin', value: '2', hidden: true }] }, 'invalid_field_name'],
  ];
  for (const [label, fields, code] of refused) {
    await rejectsCode(vault.add({ name: 'new', ...fields }), code).catch((error) => assert.fail(`${label}: ${error.message}`));
    await rejectsCode(vault.edit('mail', fields), code);
    await rejectsCode(vault.addMany([{ name: 'ok' }, { name: 'new', ...fields }]), code);
  }
  const typeFaults = [{ url: 'https://a' }, { urls: 'https://a' }, { urls: [7] }, { otp: 7 }, { tags: 'work' },
    { fields: {} }, { fields: [{ name: 'pin' }] }, { fields: [{ name: 'pin', value: '1', hidden: 'yes' }] }, { fields: [null] }];
  for (const fields of typeFaults) {
    await assert.rejects(vault.add({ name: 'new', ...fields }), TypeError, JSON.stringify(fields));
    await assert.rejects(vault.edit('mail', fields), TypeError, JSON.stringify(fields));
  }
  assert.deepEqual(fs.readFileSync(fileOf(name)), before);
  assert.deepEqual(await vault.list(), ['mail']);
});

test('entries() and find() at 10,000 entries carry URLs and tags and search them, never secrets', async () => {
  const vault = await bridgeVault.create(freshName('fields-many'), 'pass');
  const count = 10_000;
  const made = Array.from({ length: count }, (_, i) => ({
    name: `site ${String(i).padStart(5, '0')}`,
    username: `user${i}`,
    password: `Password-${i}`,
    urls: i % 2 ? [`https://site${i}.example/login`, `https://m.site${i}.example`] : [],
    tags: i % 3 ? [`team-${i % 7}`, 'All'] : [],
    otp: 'JBSWY3DPEHPK3PXP',
    fields: [{ name: 'account', value: `shown-${i}` }, { name: 'pin', value: `hidden-${i}`, hidden: true }],
    notes: i === 4321 ? 'the note of one' : '',
  }));
  await vault.addMany(made);
  const entries = await vault.entries();
  assert.equal(entries.length, count);
  for (const [i, summary] of entries.entries()) {
    assert.deepEqual(summary, { name: made[i].name, username: made[i].username, changed: summary.changed,
      urls: made[i].urls, tags: made[i].tags });
  }
  const names = (found) => found.map(({ name }) => name);
  const expected = (keep) => made.filter(keep).map(({ name }) => name);
  assert.deepEqual(names(await vault.find('M.SITE77.')), expected((entry) => entry.urls.some((url) => url.includes('m.site77.'))));
  assert.deepEqual(names(await vault.find('TEAM-3')), expected((entry) => entry.tags.includes('team-3')));
  assert.equal((await vault.find('all')).length, expected((entry) => entry.tags.length).length);
  // A line break never joins two URLs or tags into one match.
  assert.deepEqual(await vault.find('team-1\nall'), []);
  for (const secret of ['hidden-12', 'JBSWY3DP', 'otpauth', 'Password-5', 'shown-12', 'pin']) {
    assert.deepEqual(await vault.find(secret, { notes: true }), [], secret);
  }
  assert.deepEqual(names(await vault.find('note of', { notes: true })), [made[4321].name]);
});
