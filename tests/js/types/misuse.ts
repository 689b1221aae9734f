// Wrong uses of the module: each line marked "expect TSnnnn" must fail to
// type-check with that error, and no other line may fail.
import bridge = require('bridge');
import bridgeAsync = require('bridge/async');

bridge.createDB('/personal'); // expect TS2554
bridge.generatePassword('20', 'abc'); // expect TS2345
bridge.createEntry('/personal', 'passphrase', { entry_name: 'mail' }); // expect TS2345
const opens: string = bridge.checkKey('/personal', 'passphrase'); // expect TS2322
bridge.fetchEntryNames('/personal', 'passphrase'); // expect TS2551
const names: string = bridgeAsync.readData('/notes', 'passphrase'); // expect TS2322
bridgeAsync.mergeDb('/personal', 'passphrase', 'salt', 'content'); // expect TS2554

const failure: bridge.Failure = { error: 'x', status: 'error', type: 'no_such_type' }; // expect TS2322
const merge = JSON.parse('{}') as bridge.MergeResult;
if (merge.passphrase_conflict) {
  const pending: true = merge.push_pending; // expect TS2322
  console.log(pending);
}
const list = JSON.parse('null') as bridge.FetchEntriesResult;
console.log(list.status); // expect TS18047

console.log(opens, names, failure);
