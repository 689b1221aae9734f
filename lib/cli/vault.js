'use strict';
// The one place the client opens a database: through bridge/vault, one key
// derivation per open (under the spinner), with every failure turned into a
// CliError in the client's words.
const { CliError, exitCodes } = require('./exit-codes');
const { fromThrown } = require('./failures');

function entryMessages(entryName) {
  return {
    entry_does_not_exist: `There is no entry "${entryName}".`,
    entry_already_exists: `An entry "${entryName}" already exists.`,
    otp_not_set: `The entry "${entryName}" has no one-time code (edit --otp gives it one).`,
  };
}

async function mapped(work, messages) {
  try {
    return await work;
  } catch (error) {
    throw fromThrown(error, messages);
  }
}

// An open database: the backend's vault, its failures in the client's words.
class OpenVault {
  constructor(vault, during) {
    this.vault = vault;
    this.during = during;
  }

  list() { return mapped(this.vault.list()); }

  // [{ name, username, changed, urls, tags }] in name order, from one call: no passwords, no notes.
  entries() { return mapped(this.vault.entries()); }

  // The summaries of the entries whose name, username, urls or tags (notes too when asked) hold text, ignoring case.
  find(text, { notes = false } = {}) { return mapped(this.vault.find(text, { notes })); }

  // { code, validFor }: the entry's current one-time code and the whole seconds it stays valid.
  code(entryName) { return mapped(this.vault.code(entryName), entryMessages(entryName)); }

  // The entry, or a CliError (exit 7) when there is none.
  async entry(entryName) {
    const entry = await mapped(this.vault.get(entryName));
    if (!entry) throw fromThrown({ code: 'entry_does_not_exist' }, entryMessages(entryName));
    return entry;
  }

  // The entry of each name, in order, null where there is none: one call for them all.
  entriesNamed(entryNames) { return mapped(this.vault.getMany(entryNames)); }

  add(entry) { return mapped(this.vault.add(entry), entryMessages(entry.name)); }

  edit(entryName, changes) { return mapped(this.vault.edit(entryName, changes), entryMessages(entryName)); }

  remove(entryName) { return mapped(this.vault.remove(entryName), entryMessages(entryName)); }

  rename(from, to) {
    return mapped(this.vault.rename(from, to), {
      entry_does_not_exist: entryMessages(from).entry_does_not_exist,
      entry_already_exists: entryMessages(to).entry_already_exists,
    });
  }

  history(entryName) { return mapped(this.vault.history(entryName), entryMessages(entryName)); }

  restore(entryName, recordId) { return mapped(this.vault.restore(entryName, recordId), entryMessages(entryName)); }

  addMany(entries, options) { return mapped(this.during('Saving', this.vault.addMany(entries, options))); }

  changePassphrase(passphrase) {
    return mapped(this.during('Sealing under the new passphrase', this.vault.changePassphrase(passphrase)));
  }

  exportTexts() { return mapped(this.vault.exportTexts()); }

  audit(options) {
    return mapped(this.during('Auditing', this.vault.audit(options)), {
      ENOENT: `There is no breach file at ${options.breachFile}.`,
    });
  }

  // The merge report: the module names the entries it added, changed and removed.
  merge(salt, content, options) {
    return mapped(this.during('Merging', this.vault.merge(salt, content, options)));
  }

  lock() { return this.vault.lock(); }

  get locked() { return this.vault.locked; }
}

class VaultAccess {
  // api: bridge/async (files, generation, sync texts); backend: bridge/vault.
  constructor({ api, backend, during }) {
    this.api = api;
    this.backend = backend;
    this.during = during;
  }

  async exists(name) {
    return mapped(this.api.databaseExists(name));
  }

  async requireDatabase(name, typed) {
    if (!(await this.exists(name))) {
      throw new CliError(exitCodes.missingDatabase, 'missing_database',
        `There is no database "${typed}". Create one with: vault init ${typed}`);
    }
  }

  async refuseExisting(name, typed) {
    if (await this.exists(name)) {
      throw new CliError(exitCodes.alreadyExists, 'database_exists', `A database "${typed}" already exists.`);
    }
  }

  // One key derivation. The module tells a file too short to hold a sealed
  // body (invalid_sealed_data, exit 9) from one that does not open.
  async open(name, typed, passphrase, options) {
    await this.requireDatabase(name, typed);
    return new OpenVault(await mapped(this.during(`Opening ${typed}`, this.backend.open(name, passphrase, options)), {
      wrong_passphrase: `The passphrase does not open the database "${typed}" (or its sealed body is damaged).`,
    }), this.during);
  }

  // Asks for the passphrase of an existing database and opens it.
  async unlock(passphrases, name, typed, options) {
    await this.requireDatabase(name, typed);
    const passphrase = await passphrases.ask(`Passphrase for ${typed}`);
    return this.open(name, typed, passphrase, options);
  }

  async create(name, typed, passphrase) {
    return new OpenVault(await mapped(this.during(`Creating ${typed}`, this.backend.create(name, passphrase))),
      this.during);
  }

  async generate(length, characters) {
    return mapped(this.api.generatePassword(length, characters));
  }

  // The sync texts of a file, read without opening it.
  async syncTexts(name) {
    const [salt, content] = await mapped(Promise.all([this.api.fetchSalt(name), this.api.fetchEncrypted(name)]));
    return { salt, content };
  }

  async fromRemote(name, { salt, content }) {
    return mapped(this.api.createDbFromRemote(name, salt, content));
  }
}

module.exports = { VaultAccess };
