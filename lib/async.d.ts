// Type declarations of the non-blocking module: `require('bridge/async')`.
//
// The same 14 functions as `require('bridge')`, each returning a Promise. Key
// derivation and file work run off the calling thread. A call that would
// throw synchronously rejects with the same error instead: argument faults
// with the same TypeErrors, other failures with the same `code`s. Calls that
// name the same database or data file run one after another in the order they
// were made; calls on different names run side by side. A call made while its
// process or worker ends (a process.on('exit') handler) rejects with
// environment_closing and starts nothing.

import bridge = require('./index');

declare namespace bridgeAsync {
  type JsonValue = bridge.JsonValue;
  type EntryData = bridge.EntryData;
  type Entry = bridge.Entry;
  type NormalisedEntry = bridge.NormalisedEntry;
  type FailureType = bridge.FailureType;
  type Success<Data> = bridge.Success<Data>;
  type Failure<Type extends FailureType = FailureType> = bridge.Failure<Type>;
  type CallResult<Data, Type extends FailureType> = bridge.CallResult<Data, Type>;
  type FetchEntriesResult = bridge.FetchEntriesResult;
  type FetchEntryResult = bridge.FetchEntryResult;
  type CreateEntryResult = bridge.CreateEntryResult;
  type EditEntryResult = bridge.EditEntryResult;
  type MergeResult = bridge.MergeResult;
  type ErrorCode = bridge.ErrorCode;
  type BridgeError = bridge.BridgeError;

  /** {@link bridge.createDB} off the calling thread. Cost: one key derivation. */
  function createDB(name: string, passphrase: string): Promise<boolean>;

  /** {@link bridge.databaseExists} off the calling thread. Cost: no key derivation. */
  function databaseExists(name: string): Promise<boolean>;

  /** {@link bridge.fetchEntries}: a text that parses to {@link FetchEntriesResult}. Cost: one key derivation. */
  function fetchEntries(name: string, passphrase: string): Promise<string>;

  /** {@link bridge.fetchEntry}: a text that parses to {@link FetchEntryResult}. Cost: one key derivation. */
  function fetchEntry(name: string, passphrase: string, entryName: string): Promise<string>;

  /** {@link bridge.createEntry}: a text that parses to {@link CreateEntryResult}. Cost: one key derivation. */
  function createEntry(name: string, passphrase: string, entryData: string): Promise<string>;

  /** {@link bridge.editEntry}: a text that parses to {@link EditEntryResult}. Cost: one key derivation. */
  function editEntry(name: string, passphrase: string, entryData: string): Promise<string>;

  /** {@link bridge.checkKey} off the calling thread. Cost: one key derivation. */
  function checkKey(name: string, passphrase: string): Promise<boolean>;

  /** {@link bridge.generatePassword} off the calling thread. Cost: no key derivation. */
  function generatePassword(size: number, population: string): Promise<string>;

  /** {@link bridge.fetchSalt} off the calling thread. Cost: no key derivation. */
  function fetchSalt(name: string): Promise<string>;

  /** {@link bridge.fetchEncrypted} off the calling thread. Cost: no key derivation. */
  function fetchEncrypted(name: string): Promise<string>;

  /** {@link bridge.mergeDb}: a text that parses to {@link MergeResult}. Cost: two key derivations. */
  function mergeDb(name: string, passphrase: string, remotePassphrase: string, salt: string, content: string): Promise<string>;

  /** {@link bridge.createDbFromRemote} off the calling thread. Cost: no key derivation. */
  function createDbFromRemote(name: string, salt: string, content: string): Promise<true>;

  /** {@link bridge.writeData} off the calling thread. Cost: one key derivation. */
  function writeData(name: string, passphrase: string, data: string): Promise<true>;

  /** {@link bridge.readData} off the calling thread. Cost: one key derivation. */
  function readData(name: string, passphrase: string): Promise<string>;
}

export = bridgeAsync;
