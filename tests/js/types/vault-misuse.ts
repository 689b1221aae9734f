// Wrong uses of the vault: each line marked "expect TSnnnn" must fail to
// type-check with that error, and no other line may fail.
import bridgeVault = require('bridge/vault');

async function misuse(): Promise<void> {
  const vault = await bridgeVault.open('/personal'); // expect TS2554
  const other = await bridgeVault.open('/personal', 'passphrase');
  const names: string = await other.list(); // expect TS2322
  await other.add({ username: 'me' }); // expect TS2345
  await other.edit('mail', { colour: 'red' }); // expect TS2353
  await other.addMany([{ name: 'a' }], { existing: 'replace' }); // expect TS2322
  const entry = await other.get('mail');
  console.log(entry.password); // expect TS18047
  const key: string = other.key; // expect TS2339
  new bridgeVault.Vault(); // expect TS2673
  other.locked = false; // expect TS2540
  const found: string[] = await other.find('ma'); // expect TS2322
  console.log((await other.entries())[0].password); // expect TS2339
  await other.find('ma', { passwords: true }); // expect TS2353
  await other.add({ name: 'site', urls: 'https://site.example' }); // expect TS2322
  console.log((await other.find('ma'))[0].fields); // expect TS2339
  const digits: number = (await other.code('mail')).code; // expect TS2322
  await other.audit({ maxAge: 30 }); // expect TS2353
  console.log((await other.audit()).breached.length); // expect TS2531
  bridgeVault.generate({ length: '20' }); // expect TS2322
  bridgeVault.passphrase({ words: 4 }).password; // expect TS2339
  console.log(vault, names, key, found, digits);
}

void misuse();
