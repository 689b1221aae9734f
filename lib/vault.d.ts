// Type declarations of the client entry point: `require('bridge/vault')`.
//
// A database unlocked once. open() and create() cost one key derivation (F,
// Argon2id over 64 MiB); no method of the Vault derives a key again, apart
// from changePassphrase (one) and merge under another passphrase or salt
// (one). While unlocked the vault holds the document it last read or saved:
// a method first looks at the file (its status and header) and reads, opens
// and parses it again only when another writer changed it; the ones that
// change it also hold the file's lock, look at it under the lock and save it
// crash-safely, as the 14 functions do.
// Methods return Promises and run on the host's thread pool; calls on one
// database name, through this entry point and `bridge/async`, run in the
// order they were made.

import bridge = require('./index');

declare namespace bridgeVault {
  /** A custom field of an entry; a hidden one is masked and never in lists or searches. */
  interface CustomField {
    /** Not empty, and one field of that name per entry (shown or hidden). */
    name: string;
    value: string;
    hidden: boolean;
  }

  /**
   * An entry; a text left out reads as "", a list left out as []. Properties that other clients
   * wrote under other names are kept by every change but not shown here.
   */
  interface Entry {
    name: string;
    username: string;
    password: string;
    notes: string;
    urls: string[];
    /** The one-time-code secret as an otpauth://totp/ URI, or "" for none. */
    otp: string;
    tags: string[];
    /** The shown fields in byte order of their names, then the hidden ones. */
    fields: CustomField[];
  }

  /**
   * An entry as add() and addMany() take it. URLs and tags must be neither empty nor hold a line
   * break (invalid_list_item); otp is an otpauth://totp/ URI or a bare base32 secret, which is
   * stored as a URI with SHA-1, 6 digits and 30 seconds (invalid_otp); field names are not empty
   * and not repeated (invalid_field_name). A property of another name is a TypeError.
   */
  interface NewEntry {
    name: string;
    username?: string;
    password?: string;
    notes?: string;
    urls?: string[];
    otp?: string;
    tags?: string[];
    /** hidden defaults to false. */
    fields?: (Omit<CustomField, 'hidden'> & { hidden?: boolean })[];
  }

  /**
   * What edit() changes; what is left out stays. A list given replaces the entry's list (fields:
   * every custom field, shown and hidden); otp "" removes the secret. Checked as NewEntry.
   */
  interface EntryChanges {
    /** Only the entry's own name: the name changes with rename(). */
    name?: string;
    username?: string;
    password?: string;
    notes?: string;
    urls?: string[];
    otp?: string;
    tags?: string[];
    fields?: NewEntry['fields'];
  }

  /** What code() answers. */
  interface OneTimeCode {
    /** The code, 6 to 8 digits as the URI says. */
    code: string;
    /** Whole seconds until the next code (rounded up): from 1 to the URI's period. */
    validFor: number;
  }

  interface CodeOptions {
    /** The time to compute the code at, in milliseconds since the Unix epoch; default now. */
    time?: number;
  }

  /** One version of an entry as the log holds it. */
  interface EntryVersion {
    /** The log record's id, for restore(). */
    id: string;
    /** ISO 8601 in UTC, with microseconds. */
    time: string;
    action: 'ADD' | 'UPDATE' | 'REMOVE';
    /** The entry as the record holds it; for REMOVE, its last content. */
    entry: Entry;
  }

  /** What a list shows of an entry: never its password, notes, otp or custom fields. */
  interface EntrySummary {
    name: string;
    username: string;
    urls: string[];
    tags: string[];
    /**
     * When the entry last changed: the time of its newest log record (its own edited time when
     * the log holds none for it). ISO 8601 in UTC, with microseconds, as EntryVersion.time.
     */
    changed: string;
  }

  interface FindOptions {
    /**
     * Whether the notes are searched too. Default false. Passwords, otp secrets and custom fields
     * are never searched.
     */
    notes?: boolean;
  }

  /**
   * Both run by a clock that counts the machine's sleep and never goes back
   * (not the wall clock).
   */
  interface UnlockOptions {
    /**
     * Milliseconds without a call after which the key is dropped. Default 5 minutes. A call counts
     * from when it is made until it settles, waiting in the queue too: no call outlives the idle time.
     */
    idleTimeout?: number;
    /** Milliseconds after the key was derived (open, create) after which it is dropped. Default 12 hours. */
    maxAge?: number;
  }

  interface AddManyOptions {
    /** What an entry whose name is taken does: skipped, or the whole call fails. Default 'fail'. */
    existing?: 'skip' | 'fail';
  }

  interface AddManyReport {
    added: string[];
    skipped: string[];
  }

  /** The two sync texts of one read of the file: they always belong together. */
  interface SyncTexts {
    salt: string;
    content: string;
  }

  interface MergeOptions {
    /** The remote copy's passphrase; the vault's own when left out. */
    remotePassphrase?: string;
  }

  interface MergeReport {
    /** The local side held records the remote copy lacks: push the result. */
    push_pending: boolean;
    /** The remote copy does not open with the passphrase; nothing changed. */
    passphrase_conflict: boolean;
    /** Entry names, each list sorted bytewise: in the merged entries and not in this vault's before. */
    added: string[];
    /** In both, with another name or other properties after the merge. */
    changed: string[];
    /** In this vault's entries before, not in the merged ones. */
    removed: string[];
    /**
     * Changed on both sides since the logs parted: the later record won, the other version
     * is in history(). A conflict may also be added, changed or removed, or none of them
     * (when this vault's version won).
     */
    conflicts: string[];
    /**
     * Changed entries that lost URLs, their otp secret, tags or a custom field in the merge (a
     * change from a client that knows only username, password and notes): the versions before
     * it are in history(), for restore().
     */
    fieldsLost: string[];
  }

  interface AuditOptions {
    /** A password that zxcvbn scores below this (0 to 4) is weak. Default 3. */
    minScore?: number;
    /** A password set longer ago than this many days is reported as old. Default 365. */
    maxAgeDays?: number;
    /**
     * A Pwned Passwords file (lines `SHA1-HEX:COUNT`, upper-case hex, sorted by hash, CRLF or
     * LF), searched offline by binary search without loading it. Left out: no breach check.
     */
    breachFile?: string;
  }

  /** The audit's findings: entry names and reasons, never a password. Entries in name order. */
  interface AuditReport {
    /** Entries with a password, all audited (the ones without are in withoutPassword). */
    entries: number;
    /** How many distinct passwords they hold: each is scored, hashed and looked up once. */
    distinctPasswords: number;
    /** Entries whose password zxcvbn scores below minScore, with the score. */
    weak: { name: string; score: number }[];
    /** Groups of entries that share one password, each group sorted, by its first name. */
    reused: string[][];
    /** Entries whose password was set more than maxAgeDays ago: when (ISO 8601, as EntryVersion.time) and whole days since. */
    old: { name: string; passwordChanged: string; days: number }[];
    /** Entries whose password the breach file holds, with its count; null without a breach file. */
    breached: { name: string; count: number }[] | null;
    /** Entries whose password is empty. */
    withoutPassword: string[];
  }

  interface GenerateOptions {
    /** Characters, 1 to 4096. Default 20. */
    length?: number;
    /** a-z. Default true. */
    lower?: boolean;
    /** A-Z. Default true. */
    upper?: boolean;
    /** 0-9. Default true. */
    digits?: boolean;
    /** The 32 ASCII punctuation characters. Default true. */
    symbols?: boolean;
    /** Leaves out I l 1 | ! O 0 o ` ' " , . ; : (docs/vault.md). Default false. */
    excludeLookAlikes?: boolean;
    /** At least one character of each chosen class. Default true. */
    requireEach?: boolean;
  }

  interface PassphraseOptions {
    /** Words from BIP39's English list of 2,048, 1 to 64. Default 6. */
    words?: number;
    /** 1 to 8 characters, none a letter or digit. Default '-'. */
    separator?: string;
    /** Each word's first letter upper-case. Default false. */
    capitalize?: boolean;
    /** A digit after one of the words (both drawn). Default false. */
    digit?: boolean;
  }

  /**
   * The one closed list (vault_locked, wrong_passphrase, ...: see docs/vault.md). Every method
   * rejects with vault_locked when the key is gone or the file is under another salt, and with
   * database_damaged when the file is under the vault's salt but its key does not open it.
   */
  type ErrorCode = bridge.ErrorCode;

  /** A rejection with a code; argument faults are TypeErrors (RangeErrors for lifetimes) without one. */
  interface VaultError extends Error {
    code: ErrorCode;
  }

  class Vault {
    private constructor();

    /** The database name the vault was opened with. */
    readonly name: string;

    /** Whether the key is gone: lock(), a lifetime, or a file replaced under another salt. Synchronous. */
    readonly locked: boolean;

    /** Drops and wipes the key now; later calls reject with vault_locked. Synchronous, no file work. */
    lock(): void;

    /**
     * The entry names in byte order. Cost: a look at the file (its status and first 47 bytes);
     * while the file is as the vault last read or wrote it, the names come from the document it
     * holds, else the file is read, opened and parsed first (no key derivation, no model), its
     * entries indexed and every log record checked (10,000 entries: about 0.5 F). Every method
     * begins with that look.
     */
    list(): Promise<string[]>;

    /** The entry, or null. Cost: the look at the file, a lookup in the held index, one entry built. */
    get(entryName: string): Promise<Entry | null>;

    /**
     * get() of each name in one call: the entries in the order of the names, null where a name
     * has no entry, an entry twice for a name given twice. Cost: the look at the file, a lookup
     * in the held index and one entry built per name (every name of 10,000 entries: about 40 ms
     * in all, where a get() costs about 0.27 ms each).
     */
    getMany(entryNames: string[]): Promise<(Entry | null)[]>;

    /**
     * Every entry's summary, in byte order of the names, in one call. Cost: as list(), a summary
     * per entry written from the held document and its index as one JSON text, which one
     * JSON.parse makes into objects (10,000 entries: about 0.20 F, most of it making the objects).
     */
    entries(): Promise<EntrySummary[]>;

    /**
     * The summaries of the entries whose name, username, a URL or a tag (and notes with
     * `{ notes: true }`) contains query, ignoring case (as String.prototype.toLowerCase folds it), in name order.
     * Cost: the entries searched where they are held; objects made only for the matches
     * (10,000 entries, few matches: about 0.06 F).
     */
    find(query: string, options?: FindOptions): Promise<EntrySummary[]>;

    /**
     * Adds an entry. Cost: the look at the file under its lock (a read only when it changed), an
     * edit of the held document (no model), one crash-safe save, and a parse of the text saved,
     * which the vault holds from then on; no key derivation.
     * Rejects with entry_already_exists.
     */
    add(entry: NewEntry): Promise<void>;

    /**
     * Changes only what is given (an UPDATE), under the file's lock in one save. Cost: as add().
     * Rejects with entry_does_not_exist, and as add() for fields that do not check.
     */
    edit(entryName: string, changes: EntryChanges): Promise<void>;

    /**
     * The entry's current one-time code by RFC 6238 (SHA-1, SHA-256 or SHA-512, 6 to 8 digits, the
     * URI's period). Cost: as get(). Rejects with entry_does_not_exist, otp_not_set (no secret),
     * invalid_otp (a secret another client wrote that is no usable URI); a RangeError for a bad time.
     */
    code(entryName: string, options?: CodeOptions): Promise<OneTimeCode>;

    /** Removes an entry (a REMOVE record, which every device's merge replays). Cost: as add(). */
    remove(entryName: string): Promise<void>;

    /**
     * A REMOVE and an ADD in one save. Cost: as add(). Rejects with entry_already_exists when
     * `to` is taken, entry_does_not_exist when `from` is missing.
     */
    rename(from: string, to: string): Promise<void>;

    /**
     * Every version the log holds for the name, oldest first, removals included. Cost: the look
     * at the file, a lookup in the held index of log records by name, a version built per record.
     * After a change made elsewhere, the first of history(), entries(), find() or a change builds
     * that index (10,000 entries: 15–25 ms).
     */
    history(entryName: string): Promise<EntryVersion[]>;

    /**
     * Makes a version current again: an UPDATE, or an ADD when the name is free. Cost: as add().
     * Rejects with version_not_found when the id names no version of the entry.
     */
    restore(entryName: string, recordId: string): Promise<void>;

    /**
     * Adds any number of entries under one lock in one save; all or nothing on failure.
     * Cost: as add(), plus the entries. Rejects with entry_already_exists when existing is 'fail'.
     */
    addMany(entries: NewEntry[], options?: AddManyOptions): Promise<AddManyReport>;

    /**
     * A fresh salt and key; the document stays as it is, sealed anew in one crash-safe save.
     * The vault goes on with the new key. Cost: one key derivation, a locked read and a save.
     */
    changePassphrase(newPassphrase: string): Promise<void>;

    /** The salt and the sealed body, base64, from one read. Cost: a read and base64; no opening. */
    exportTexts(): Promise<SyncTexts>;

    /**
     * Weak, reused, old and (with a breach file) breached passwords. Cost: the look at the file
     * and one pass over the entries and the log; then, outside the database's queue, zxcvbn's
     * estimate of each distinct password (on worker threads for more than a few hundred; about
     * 2 s at 10,000), and a binary search of the breach file per distinct password on a worker
     * thread (about 30 reads of 126 bytes each). Rejects with breach_file_invalid,
     * breach_file_unsorted, or the file-system code of a breach file that does not open (ENOENT);
     * RangeError for options out of range.
     */
    audit(options?: AuditOptions): Promise<AuditReport>;

    /**
     * mergeDb's merge of a remote copy; the file is saved under the remote key and salt and the
     * vault goes on with them. Cost: a decode, one key derivation unless the remote salt and
     * passphrase are the vault's, two parses and models, the merge, one save.
     * Rejects with remote_load_error when the copy opens but does not load.
     */
    merge(salt: string, content: string, options?: MergeOptions): Promise<MergeReport>;

    // Folder sync (docs/sync.md): built on exportTexts() and merge().

    /**
     * Writes this device's sealed copy to dir (a temporary file, flushed, renamed) when the
     * database changed here since it last did, and merges every other device's copy and
     * conflict copy changed since it last merged it; removes this device's conflict copies
     * once merged. Cost when nothing changed: a listing and a status per file, no opening.
     * Rejects with vault_locked, or the errno code of a folder that cannot be read or written.
     */
    syncFolder(dir: string, options?: SyncOptions): Promise<SyncReport>;

    /** A sync that then removes every copy of device (its id or name); refused unless all merged. */
    forgetDevice(dir: string, device: string): Promise<SyncReport>;

    /**
     * On a git working tree: pull, syncFolder(), commit this device's files, push; a push refused
     * because another device pushed first is tried again after a pull. Rejects with git_failed.
     */
    syncGit(dir: string, options?: SyncOptions): Promise<GitSyncReport>;
  }

  interface SyncOptions {
    /** The name other devices see for this one; kept beside the database. Default: the host name. */
    deviceName?: string;
    /** Tried on copies that do not open with this vault's passphrase; the vault goes on under it. */
    remotePassphrase?: string;
  }

  /** Why a copy was left alone. */
  type SkipReason = 'does_not_load' | 'other_passphrase' | 'half_written';

  interface CopyLine {
    /** The device's id (16 hexadecimal digits) and name, from the copy's file name. */
    device: string;
    deviceName: string;
    file: string;
    /** A copy that a sync tool made of the device's file. */
    conflictCopy: boolean;
  }

  interface MergedCopy extends CopyLine {
    status: 'merged';
    added: string[];
    changed: string[];
    removed: string[];
    conflicts: string[];
  }

  interface UnchangedCopy extends CopyLine {
    status: 'unchanged';
  }

  interface SkippedCopy extends CopyLine {
    status: 'skipped';
    reason: SkipReason;
  }

  type CopyReport = MergedCopy | UnchangedCopy | SkippedCopy;

  interface SyncReport {
    /** This device's id and name, and its copy's file name. */
    device: string;
    deviceName: string;
    file: string;
    /** Whether this sync wrote this device's copy. */
    published: boolean;
    copies: CopyReport[];
  }

  interface GitSyncReport extends SyncReport {
    committed: boolean;
    pushed: boolean;
    pushAttempts: number;
  }

  interface FolderDevice {
    id: string;
    name: string;
    /** This device's own copy. */
    own: boolean;
    /** When its newest file there was last written, ISO 8601. */
    written: string;
    files: string[];
  }

  /** syncGit() rejects with git_failed when a git command fails; its stderr is in the message. */
  type SyncErrorCode = ErrorCode | 'git_failed';

  interface SyncError extends Error {
    code: SyncErrorCode;
  }

  /**
   * On a device without the database: makes it from the copies in dir (the newest that opens
   * with passphrase), opens it and syncs. Rejects with database_already_exists, ENOENT (no
   * copy in dir), wrong_passphrase (no copy opens with it).
   */
  function joinFolder(name: string, passphrase: string, dir: string,
    options?: SyncOptions & UnlockOptions): Promise<{ vault: Vault; report: SyncReport }>;

  /** The devices whose copies are in dir, from the folder alone: nothing is opened. */
  function folderDevices(name: string, dir: string): Promise<FolderDevice[]>;

  /**
   * A password of the chosen character classes, drawn uniformly (crypto.randomInt) among the
   * strings allowed; entropy in bits, exact: log2 of their count. RangeError for a length out of
   * range or below the number of classes when requireEach; no class chosen.
   */
  function generate(options?: GenerateOptions): { password: string; entropy: number };

  /** A passphrase of words drawn uniformly from BIP39's English list; entropy in bits (11 a word). */
  function passphrase(options?: PassphraseOptions): { passphrase: string; entropy: number };

  /**
   * Opens a database and keeps its key. Cost: one read and one key derivation.
   * Rejects with wrong_passphrase, database_load_error, invalid_name, ENOENT, invalid_sealed_data.
   */
  function open(name: string, passphrase: string, options?: UnlockOptions): Promise<Vault>;

  /**
   * Creates a new, empty database and keeps its key. Cost: one key derivation and one save.
   * Rejects with database_already_exists (it never replaces a file), invalid_name.
   */
  function create(name: string, passphrase: string, options?: UnlockOptions): Promise<Vault>;
}

export = bridgeVault;
