// Wrong uses of folder sync: each line marked "expect TSnnnn" must fail to
// type-check with that error, and no other line may fail.
import bridgeVault = require('bridge/vault');

async function misuse(vault: bridgeVault.Vault): Promise<void> {
  await vault.syncFolder(); // expect TS2554
  await vault.syncFolder('Sync', { device: 'laptop' }); // expect TS2353
  const report = await vault.syncFolder('Sync');
  console.log(report.copies[0].reason); // expect TS2339
  const joined: bridgeVault.Vault = await bridgeVault.joinFolder('/personal', 'passphrase', 'Sync'); // expect TS2740
  console.log(report.committed); // expect TS2339
  console.log(joined);
}

console.log(misuse);
