'use strict';
// The unlock-once interface (open / create resolving to a vault whose methods
// are Promises) over the 14 functions of bridge/async, for the verbs those
// functions can do. Each method derives the key again; the passphrase is kept
// in this object for as long as the vault is open. The verbs the 14
// functions cannot do (remove, rename, history, restore, a passphrase
// change) reject with the code not_supported.
function codedError(code, message) {
  return Object.assign(new Error(message), { code });
}

const failureCodes = { invalid: 'wrong_passphrase', db_error: 'wrong_passphrase' };

// The data of a CallResult text, or its failure as a coded Error.
function dataOf(text) {
  const result = JSON.parse(text);
  if (result === null) throw codedError('database_load_error', 'The database opens but does not load.');
  if (result.status === 'success') return result.data;
  throw codedError(failureCodes[result.type] || result.type, result.error);
}

const plainEntry = ({ name, properties = {} }) => ({
  name,
  username: properties.username || '',
  password: properties.password || '',
  notes: properties.notes || '',
});

const entryData = ({ name, username = '', password = '', notes = '' }) =>
  JSON.stringify({ entry_name: name, username, password, notes });

class InterimVault {
  constructor(api, name, passphrase) {
    this.api = api;
    this.name = name;
    this.passphrase = passphrase;
  }

  async list() {
    return dataOf(await this.api.fetchEntries(this.name, this.passphrase));
  }

  async get(entryName) {
    try {
      return plainEntry(dataOf(await this.api.fetchEntry(this.name, this.passphrase, entryName)));
    } catch (error) {
      if (error.code === 'entry_does_not_exist') return null;
      throw error;
    }
  }

  async find(text) {
    const wanted = text.toLowerCase();
    return (await this.list()).filter((name) => name.toLowerCase().includes(wanted));
  }

  async add(entry) {
    dataOf(await this.api.createEntry(this.name, this.passphrase, entryData(entry)));
  }

  async edit(entryName, changes) {
    const current = await this.get(entryName);
    if (!current) throw codedError('entry_does_not_exist', `no entry ${entryName}`);
    dataOf(await this.api.editEntry(this.name, this.passphrase, entryData({ ...current, ...changes, name: entryName })));
  }

  async addMany(entries, { existing = 'fail' } = {}) {
    const taken = new Set(await this.list());
    const added = [];
    const skipped = [];
    for (const entry of entries) {
      if (taken.has(entry.name)) {
        if (existing !== 'skip') throw codedError('entry_already_exists', `an entry ${entry.name} exists`);
        skipped.push(entry.name);
      } else {
        await this.add(entry);
        taken.add(entry.name);
        added.push(entry.name);
      }
    }
    return { added, skipped };
  }

  async exportTexts() {
    const [salt, content] = await Promise.all([this.api.fetchSalt(this.name), this.api.fetchEncrypted(this.name)]);
    return { salt, content };
  }

  async merge(salt, content, { remotePassphrase = this.passphrase } = {}) {
    const result = JSON.parse(await this.api.mergeDb(this.name, this.passphrase, remotePassphrase, salt, content));
    if (!result.passphrase_conflict) this.passphrase = remotePassphrase;
    return { push_pending: result.push_pending, passphrase_conflict: result.passphrase_conflict };
  }

  lock() {
    this.passphrase = null;
  }
}

for (const verb of ['remove', 'rename', 'history', 'restore', 'changePassphrase']) {
  InterimVault.prototype[verb] = async () => {
    throw codedError('not_supported', `This build of the module cannot ${verb} yet.`);
  };
}

// open and create as the unlock-once entry point has them; open reads the
// names once, so that a passphrase that does not fit is told there.
function interimBackend(api) {
  return {
    async open(name, passphrase) {
      const vault = new InterimVault(api, name, passphrase);
      await vault.list();
      return vault;
    },
    async create(name, passphrase) {
      if (!(await api.createDB(name, passphrase))) throw codedError('write_failed', 'Could not write the database.');
      return new InterimVault(api, name, passphrase);
    },
  };
}

module.exports = { interimBackend };
