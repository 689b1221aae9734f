// How a TypeScript client uses the module: this file must type-check cleanly.
import bridge = require('bridge');
import bridgeAsync = require('bridge/async');

const name = '/personal';
const passphrase = 'passphrase';

const created: boolean = bridge.createDB(name, passphrase);
const exists: boolean = bridge.databaseExists(name);
const opens: boolean = bridge.checkKey(name, passphrase);

const data: bridge.EntryData = { entry_name: 'mail', username: 'me', password: 's3cret' };
const added = JSON.parse(bridge.createEntry(name, passphrase, JSON.stringify(data))) as bridge.CreateEntryResult;
if (added.status === 'error') {
  const type: 'db_error' | 'invalid_data' | 'entry_already_exists' = added.type;
  console.log(type, added.error);
} else {
  const echoed: bridge.JsonValue = added.data;
  console.log(echoed);
}

const list = JSON.parse(bridge.fetchEntries(name, passphrase)) as bridge.FetchEntriesResult;
if (list !== null && list.status === 'success') {
  const names: string[] = list.data;
  console.log(names.length);
}

const fetched = JSON.parse(bridge.fetchEntry(name, passphrase, 'mail')) as bridge.FetchEntryResult;
if (fetched.status === 'success') {
  const entry: bridge.Entry = fetched.data;
  const password: string | undefined = entry.properties.password;
  console.log(entry.name, entry.edited, password);
}

const edited = JSON.parse(bridge.editEntry(name, passphrase, JSON.stringify({ ...data, notes: 'n' }))) as bridge.EditEntryResult;
if (edited.status === 'success') {
  const notes: string = edited.data.properties.notes;
  console.log(notes);
}

const password: string = bridge.generatePassword(20, 'abc');
const salt: string = bridge.fetchSalt(name);
const content: string = bridge.fetchEncrypted(name);
const copied: true = bridge.createDbFromRemote('/copy', salt, content);
const merge = JSON.parse(bridge.mergeDb(name, passphrase, passphrase, salt, content)) as bridge.MergeResult;
if (!merge.passphrase_conflict) {
  const pending: boolean = merge.push_pending;
  console.log(pending);
}
const written: true = bridge.writeData('/notes', passphrase, password);
const read: string = bridge.readData('/notes', passphrase);

try {
  bridge.fetchEncrypted('/missing');
} catch (error) {
  const code: bridge.ErrorCode = (error as bridge.BridgeError).code;
  if (code === 'ENOENT' || code === 'invalid_name') console.log(code);
}

async function sync(): Promise<boolean> {
  const remoteSalt: string = await bridgeAsync.fetchSalt(name);
  const remoteContent: string = await bridgeAsync.fetchEncrypted(name);
  const text: string = await bridgeAsync.mergeDb(name, passphrase, passphrase, remoteSalt, remoteContent);
  const result = JSON.parse(text) as bridgeAsync.MergeResult;
  const entries = JSON.parse(await bridgeAsync.fetchEntries(name, passphrase)) as bridgeAsync.FetchEntriesResult;
  const stored: true = await bridgeAsync.writeData('/notes', passphrase, await bridgeAsync.generatePassword(8, 'ab'));
  return result.status === 'success' && entries !== null && stored && (await bridgeAsync.checkKey(name, passphrase));
}

console.log(created, exists, opens, copied, written, read, sync);
