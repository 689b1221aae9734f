'use strict';
// Every call that rewrites a file, each to run on a file that exists
// beforehand: a database that opens with the passphrase and holds an entry "old".
function savingCalls(bridge, passphrase) {
  return {
    createEntry: (name) => bridge.createEntry(name, passphrase, '{"entry_name": "new"}'),
    editEntry: (name) => bridge.editEntry(name, passphrase, '{"entry_name": "old", "notes": "n"}'),
    mergeDb: (name) => bridge.mergeDb(name, passphrase, passphrase, bridge.fetchSalt(name), bridge.fetchEncrypted(name)),
    createDB: (name) => bridge.createDB(name, passphrase),
    createDbFromRemote: (name) => bridge.createDbFromRemote(name, bridge.fetchSalt(name), bridge.fetchEncrypted(name)),
    writeData: (name) => bridge.writeData(name, passphrase, 'text'),
  };
}

module.exports = { savingCalls };
