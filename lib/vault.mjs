// The ES module form of `require('bridge/vault')`: the same exports object,
// loaded once, open, create and Vault as named exports.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const vault = require('./vault.js');

export const { open, create, joinFolder, folderDevices, Vault, generate, passphrase } = vault;
export default vault;
