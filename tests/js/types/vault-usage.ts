// How a TypeScript client uses the vault: this file must type-check cleanly.
import bridgeVault = require('bridge/vault');

async function session(): Promise<void> {
  const vault: bridgeVault.Vault = await bridgeVault.open('/personal', 'passphrase', { idleTimeout: 60_000 });
  const names: string[] = await vault.list();
  const entry: bridgeVault.Entry | null = await vault.get(names[0] ?? 'mail');
  if (entry !== null) console.log(entry.username, entry.password.length);
  const found: bridgeVault.EntrySummary[] = await vault.find('MA', { notes: true });
  const all: bridgeVault.EntrySummary[] = await vault.entries();
  console.log(all[0]?.name, all[0]?.username, all[0]?.changed);
  await vault.add({ name: 'bank', username: 'me' });
  await vault.edit('bank', { password: 's3cret' });
  await vault.add({ name: 'git', urls: ['https://git.example'], otp: 'JBSWY3DPEHPK3PXP', tags: ['work'],
    fields: [{ name: 'pin', value: '1234', hidden: true }, { name: 'account', value: '7' }] });
  await vault.edit('git', { tags: [], fields: [], otp: '' });
  const { code, validFor }: bridgeVault.OneTimeCode = await vault.code('git', { time: 59_000 });
  const shown: string[] = (await vault.get('git'))?.fields.filter((field) => !field.hidden).map((field) => field.name) ?? [];
  console.log(code, validFor, shown, all[0]?.urls, all[0]?.tags);
  await vault.rename('bank', 'savings');
  const versions: bridgeVault.EntryVersion[] = await vault.history('savings');
  const action: 'ADD' | 'UPDATE' | 'REMOVE' = versions[0].action;
  await vault.restore('savings', versions[0].id);
  await vault.remove('savings');
  const report: bridgeVault.AddManyReport = await vault.addMany([{ name: 'a' }], { existing: 'skip' });
  const texts: bridgeVault.SyncTexts = await vault.exportTexts();
  const merged: bridgeVault.MergeReport = await vault.merge(texts.salt, texts.content, { remotePassphrase: 'other' });
  const lost: string[] = merged.fieldsLost;
  console.log(lost);
  const conflicts: string[] = merged.conflicts;
  const audit: bridgeVault.AuditReport = await vault.audit({ minScore: 3, maxAgeDays: 180, breachFile: 'pwned.txt' });
  const reused: string[][] = audit.reused;
  console.log(audit.weak[0]?.score, audit.old[0]?.passwordChanged, audit.breached?.[0]?.count, reused);
  const generated: { password: string; entropy: number } = bridgeVault.generate({ length: 16, symbols: false, excludeLookAlikes: true });
  const phrase: string = bridgeVault.passphrase({ words: 5, separator: ' ', capitalize: true, digit: true }).passphrase;
  console.log(generated.entropy, phrase);
  await vault.changePassphrase('new passphrase');
  const locked: boolean = vault.locked;
  vault.lock();
  console.log(found, action, report.added, report.skipped, conflicts, merged.push_pending, locked, vault.name);

  try {
    await bridgeVault.create('/personal', 'passphrase');
  } catch (error) {
    const code: bridgeVault.ErrorCode = (error as bridgeVault.VaultError).code;
    if (code === 'database_already_exists' || code === 'vault_locked') console.log(code);
  }
}

void session();
