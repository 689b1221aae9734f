// Named imports from each entry point, as an ES module client writes them:
// this file must type-check cleanly.
import { createDB, fetchEntries } from 'bridge';
import { checkKey } from 'bridge/async';
import { open, create, Vault } from 'bridge/vault';

const created: boolean = createDB('/personal', 'passphrase');
const listed: string = fetchEntries('/personal', 'passphrase');
const opens: Promise<boolean> = checkKey('/personal', 'passphrase');
const vault: Promise<Vault> = open('/personal', 'passphrase');
console.log(created, listed, opens, vault, create);
