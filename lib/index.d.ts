// Type declarations of the synchronous module: `require('bridge')`.
//
// Every function works synchronously. Where a function needs a key it derives
// one with Argon2id over 64 MiB (about 0.1 s or more): its comment says how
// many derivations a call costs. `require('bridge/async')` offers the same
// functions returning Promises.
//
// Names are not paths: a name such as "/personal" is appended to the per-user
// storage directory. Result texts are compact JSON; the types below describe
// what `JSON.parse` gives for them.

declare namespace bridge {
  // ---------------------------------------------------------------- values

  /** Any value a JSON text can hold. */
  type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

  /**
   * What a caller passes, as a JSON text, to createEntry and editEntry. The
   * four members are read as strings; a member that is missing or of another
   * type reads as "". Other members are ignored.
   */
  interface EntryData {
    entry_name?: string;
    username?: string;
    password?: string;
    notes?: string;
    [member: string]: JsonValue | undefined;
  }

  /** An entry as fetchEntry gives it. */
  interface Entry {
    /** Last change, in whole microseconds since the Unix epoch, as a decimal text. */
    edited: string;
    name: string;
    /** An entry made by createEntry or editEntry holds exactly these three. */
    properties: { notes?: string; password?: string; username?: string; [property: string]: string | undefined };
  }

  /** The entry that editEntry stored: the entry data's four strings, edited "0". */
  interface NormalisedEntry extends Entry {
    properties: { notes: string; password: string; username: string };
  }

  // ----------------------------------------------------------- CallResults

  /** The codes in the `type` member of a failed CallResult. */
  type FailureType =
    | 'invalid' // fetchEntries: the database does not open with the passphrase
    | 'db_error' // the other entry calls: the database does not open with the passphrase
    | 'invalid_data' // createEntry, editEntry: the entry data is not a JSON text
    | 'entry_already_exists' // createEntry: an entry of that name exists
    | 'entry_does_not_exist'; // fetchEntry, editEntry: no entry of that name

  /** `{"data": ..., "status": "success"}` */
  interface Success<Data> {
    data: Data;
    status: 'success';
  }

  /** `{"error": message, "status": "error", "type": code}` */
  interface Failure<Type extends FailureType = FailureType> {
    error: string;
    status: 'error';
    type: Type;
  }

  /** What `JSON.parse` gives for a CallResult text. */
  type CallResult<Data, Type extends FailureType> = Success<Data> | Failure<Type>;

  /** fetchEntries' text parsed; `null` when the document does not load as a database. */
  type FetchEntriesResult = CallResult<string[], 'invalid'> | null;
  /** fetchEntry's text parsed. */
  type FetchEntryResult = CallResult<Entry, 'db_error' | 'entry_does_not_exist'>;
  /** createEntry's text parsed: `data` is the entry data's `entry_name` member as given, `null` when missing. */
  type CreateEntryResult = CallResult<JsonValue, 'db_error' | 'invalid_data' | 'entry_already_exists'>;
  /** editEntry's text parsed. */
  type EditEntryResult = CallResult<NormalisedEntry, 'db_error' | 'invalid_data' | 'entry_does_not_exist'>;

  /** mergeDb's text parsed. */
  type MergeResult =
    | {
        passphrase_conflict: false;
        /** The local side held records the remote copy lacks: hand the merged copy back. */
        push_pending: boolean;
        status: 'success';
      }
    | { passphrase_conflict: true; push_pending: false; status: 'error' };

  // ---------------------------------------------------------------- errors

  /**
   * An errno name such as 'ENOENT', 'EACCES' or 'ENOSPC' ('E' and the
   * number where the name is unknown): the code of a file-system failure.
   */
  type FileSystemErrorCode = `E${Uppercase<string>}`;

  /**
   * The `code` of a thrown Error: one of this closed list, or a file-system
   * failure's errno name. The module's own table of codes
   * (src/calls/script_error.hpp) holds the same list.
   */
  type ErrorCode =
    | 'invalid_name'
    | 'database_busy'
    | 'file_too_large'
    | 'save_too_large'
    | 'not_regular_file'
    | 'invalid_text'
    | 'invalid_salt'
    | 'base64_decode_error'
    | 'invalid_sealed_data'
    | 'database_load_error'
    | 'entry_already_exists'
    | 'entry_does_not_exist'
    | 'entry_already_has_property'
    | 'property_does_not_exist'
    | 'invalid_data'
    | 'vault_locked'
    | 'wrong_passphrase'
    | 'database_already_exists'
    | 'remote_load_error'
    | 'database_damaged'
    | 'version_not_found'
    | 'invalid_otp'
    | 'otp_not_set'
    | 'invalid_list_item'
    | 'invalid_field_name'
    | 'breach_file_invalid'
    | 'breach_file_unsorted'
    | 'size_out_of_range'
    | 'key_derivation_failed'
    | 'result_too_large'
    | 'environment_closing'
    | 'out_of_memory'
    | 'internal_error'
    | FileSystemErrorCode;

  /**
   * A failure that is no result. A RangeError for size_out_of_range and
   * out_of_memory, an Error otherwise. Argument faults are TypeErrors without
   * a code. Every call throws invalid_text for a name, passphrase or other
   * text argument that is not well-formed UTF-16 (a lone surrogate), before
   * it reads or writes anything (salt and content texts must be base64: they
   * give base64_decode_error). A call whose result text is longer than the
   * host's longest string throws result_too_large.
   */
  interface BridgeError extends Error {
    code: ErrorCode;
  }

  // ------------------------------------------------------------- functions

  /**
   * Creates a new, empty database under a fresh salt, replacing any file at the name.
   * Cost: one key derivation.
   * @returns true; false when the directories or the file could not be written.
   * @throws invalid_name, database_busy, key_derivation_failed.
   */
  function createDB(name: string, passphrase: string): boolean;

  /**
   * Whether a file or directory exists at the name.
   * Cost: no key derivation.
   * @throws invalid_name; a file-system code when the check itself fails.
   */
  function databaseExists(name: string): boolean;

  /**
   * The entry names of a database in byte order.
   * Cost: one key derivation (none for a missing file).
   * @returns a text that parses to {@link FetchEntriesResult}.
   * @throws invalid_name, file_too_large, key_derivation_failed, a file-system code.
   */
  function fetchEntries(name: string, passphrase: string): string;

  /**
   * One entry of a database.
   * Cost: one key derivation (none for a missing file).
   * @returns a text that parses to {@link FetchEntryResult}.
   * @throws invalid_name, file_too_large, database_load_error, key_derivation_failed, a file-system code.
   */
  function fetchEntry(name: string, passphrase: string, entryName: string): string;

  /**
   * Adds the entry that the entry data (a JSON text of {@link EntryData}) describes.
   * Cost: one key derivation (none for a missing file).
   * @returns a text that parses to {@link CreateEntryResult}.
   * @throws invalid_name, file_too_large, save_too_large, database_busy, database_load_error, key_derivation_failed,
   *   a file-system code.
   */
  function createEntry(name: string, passphrase: string, entryData: string): string;

  /**
   * Replaces, whole, the entry that the entry data (a JSON text of {@link EntryData}) names.
   * Only the name is checked by type: other values fail in the host's string
   * conversion ("A string was expected").
   * Cost: one key derivation (none for a missing file).
   * @returns a text that parses to {@link EditEntryResult}: the normalised entry.
   * @throws invalid_name, file_too_large, save_too_large, database_busy, database_load_error, key_derivation_failed,
   *   a file-system code.
   */
  function editEntry(name: string, passphrase: string, entryData: string): string;

  /**
   * Whether the passphrase opens the database to a JSON text.
   * Cost: one key derivation (none for a missing file).
   * @throws invalid_name, file_too_large, key_derivation_failed, a file-system code.
   */
  function checkKey(name: string, passphrase: string): boolean;

  /**
   * `size` bytes drawn at random from the population's UTF-8 bytes, cut at the
   * first NUL drawn. The size is converted to an unsigned 32-bit number (it
   * wraps: -1 is 4294967295, 2.9 is 2); an empty population gives "".
   * Cost: no key derivation.
   * @throws size_out_of_range (a RangeError) above 16777216.
   */
  function generatePassword(size: number, population: string): string;

  /**
   * The base64 text of the database file's 16-byte salt, "" for a missing file.
   * Cost: no key derivation.
   * @throws invalid_name.
   */
  function fetchSalt(name: string): string;

  /**
   * The base64 text of the database file's sealed body (nonce and ciphertext).
   * Cost: no key derivation.
   * @throws invalid_name, file_too_large, not_regular_file, ENOENT, invalid_sealed_data.
   */
  function fetchEncrypted(name: string): string;

  /**
   * Merges a remote copy (its fetchSalt and fetchEncrypted texts) into the
   * local database, which is then rewritten under the remote passphrase and salt.
   * Cost: two key derivations (one when the remote copy does not open).
   * @returns a text that parses to {@link MergeResult}.
   * @throws invalid_name, file_too_large, save_too_large (the merged file would pass the read limit;
   *   nothing was written), database_busy, invalid_salt, base64_decode_error, invalid_sealed_data,
   *   database_load_error (the local database does not open), ENOENT,
   *   key_derivation_failed, a file-system code.
   */
  function mergeDb(name: string, passphrase: string, remotePassphrase: string, salt: string, content: string): string;

  /**
   * Writes a database file from a remote copy's fetchSalt and fetchEncrypted texts, opening nothing.
   * Cost: no key derivation.
   * @returns true.
   * @throws invalid_name, save_too_large, database_busy, invalid_salt, base64_decode_error, invalid_sealed_data,
   *   a file-system code.
   */
  function createDbFromRemote(name: string, salt: string, content: string): true;

  /**
   * Seals any text under the passphrase and a new salt as the file of the name.
   * Cost: one key derivation.
   * @returns true.
   * @throws invalid_name, save_too_large, database_busy, key_derivation_failed, a file-system code.
   */
  function writeData(name: string, passphrase: string, data: string): true;

  /**
   * The text that writeData stored, up to its first NUL; "" when nothing is
   * there or the passphrase is wrong.
   * Cost: one key derivation (none when nothing is there).
   * @throws invalid_name, file_too_large, key_derivation_failed, a file-system code.
   */
  function readData(name: string, passphrase: string): string;
}

export = bridge;
