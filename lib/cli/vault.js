'use strict';
// The database operations the commands share, over the non-blocking module:
// each key derivation runs under the spinner and results become plain data.
const { CliError, exitCodes } = require('./exit-codes');
const { dataOf } = require('./call-results');

class Vault {
  constructor(api, during) {
    this.api = api;
    this.during = during;
  }

  async exists(name) {
    return this.api.databaseExists(name);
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

  // Fails with the wrong-passphrase exit code unless the passphrase opens it.
  async open(name, typed, passphrase) {
    await this.requireDatabase(name, typed);
    const opens = await this.during(`Opening ${typed}`, this.api.checkKey(name, passphrase));
    if (!opens) {
      throw new CliError(exitCodes.wrongPassphrase, 'wrong_passphrase',
        `The passphrase does not open the database "${typed}".`);
    }
  }

  // Asks for the passphrase of an existing database and checks that it opens it.
  async unlock(passphrases, name, typed) {
    await this.requireDatabase(name, typed);
    const passphrase = await passphrases.ask(`Passphrase for ${typed}`);
    await this.open(name, typed, passphrase);
    return passphrase;
  }

  async create(name, typed, passphrase) {
    const created = await this.during(`Creating ${typed}`, this.api.createDB(name, passphrase));
    if (!created) throw new CliError(exitCodes.failure, 'write_failed', `Could not write the database "${typed}".`);
  }

  async entryNames(name, passphrase) {
    return dataOf(await this.during('Reading entries', this.api.fetchEntries(name, passphrase)));
  }

  // An entry as { name, username, password, notes, edited }.
  async entry(name, passphrase, entryName, label = `Reading ${entryName}`) {
    const entry = dataOf(await this.during(label, this.api.fetchEntry(name, passphrase, entryName)),
      entryMessages(entryName));
    const { username = '', password = '', notes = '' } = entry.properties;
    return { name: entry.name, username, password, notes, edited: entry.edited };
  }

  async addEntry(name, passphrase, fields, label = `Adding ${fields.name}`) {
    const result = await this.during(label, this.api.createEntry(name, passphrase, entryData(fields)));
    dataOf(result, entryMessages(fields.name));
  }

  async editEntry(name, passphrase, fields) {
    const result = await this.during(`Saving ${fields.name}`, this.api.editEntry(name, passphrase, entryData(fields)));
    dataOf(result, entryMessages(fields.name));
  }

  async generate(length, characters) {
    return this.api.generatePassword(length, characters);
  }

  async syncTexts(name) {
    const [salt, content] = await Promise.all([this.api.fetchSalt(name), this.api.fetchEncrypted(name)]);
    return { salt, content };
  }

  async fromRemote(name, { salt, content }) {
    return this.api.createDbFromRemote(name, salt, content);
  }

  async merge(name, passphrase, remotePassphrase, { salt, content }) {
    const text = await this.during('Merging (two key derivations)',
      this.api.mergeDb(name, passphrase, remotePassphrase, salt, content));
    return JSON.parse(text);
  }
}

function entryMessages(entryName) {
  return {
    entry_does_not_exist: `There is no entry "${entryName}".`,
    entry_already_exists: `An entry "${entryName}" already exists.`,
  };
}

function entryData({ name, username = '', password = '', notes = '' }) {
  return JSON.stringify({ entry_name: name, username, password, notes });
}

module.exports = { Vault };
