// How a TypeScript client syncs a vault through a folder or git: this file must type-check cleanly.
import bridgeVault = require('bridge/vault');

async function sync(): Promise<void> {
  const { vault, report: joined } = await bridgeVault.joinFolder('/personal', 'passphrase', 'Sync',
    { deviceName: 'laptop', idleTimeout: 60_000 });
  const report: bridgeVault.SyncReport = await vault.syncFolder('Sync', { remotePassphrase: 'other' });
  for (const line of report.copies) {
    if (line.status === 'merged') console.log(line.deviceName, line.added, line.conflicts);
    else if (line.status === 'skipped') console.log(line.file, line.reason);
  }
  const viaGit: bridgeVault.GitSyncReport = await vault.syncGit('tree');
  const devices: bridgeVault.FolderDevice[] = await bridgeVault.folderDevices('/personal', 'Sync');
  await vault.forgetDevice('Sync', devices[0]?.id ?? 'desktop');
  try {
    await vault.syncGit('tree');
  } catch (error) {
    const code: bridgeVault.SyncErrorCode = (error as bridgeVault.SyncError).code;
    console.log(code === 'git_failed');
  }
  console.log(joined.published, viaGit.committed, viaGit.pushed, devices[0]?.written);
}

sync();
