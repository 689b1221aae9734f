// The ES module form of `require('bridge')`: the same exports object,
// loaded once, its functions as named exports.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const bridge = require('./index.js');

export const {
  createDB, databaseExists, fetchEntries, fetchEntry, createEntry, editEntry, checkKey,
  generatePassword, fetchSalt, fetchEncrypted, mergeDb, createDbFromRemote, writeData, readData,
} = bridge;
export default bridge;
