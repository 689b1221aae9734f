'use strict';
// Two Syncthing instances on loopback for a test, each with a home of its own
// under the test's directory and one shared folder between them; nothing
// reaches the network (no discovery, relays, NAT, reporting or upgrades).
// Only the first dials the second, which is started first: pairing is then
// steady. STMONITORED runs each as one process, with no monitor forking a worker.
const { spawn, spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

const folderId = 'bridge-sync';

function installed() {
  return !spawnSync('syncthing', ['--version'], { stdio: 'ignore' }).error;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(check, what, timeout = 90_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
}

function setOption(xml, option, value) {
  return xml.replace(new RegExp(`<${option}>[^<]*</${option}>`), `<${option}>${value}</${option}>`);
}

class Peer {
  constructor(base, label) {
    this.home = path.join(base, `syncthing-${label}`);
    this.folder = path.join(base, `folder-${label}`);
    this.log = path.join(base, `syncthing-${label}.log`);
    this.apiKey = crypto.randomBytes(16).toString('hex');
    this.process = null;
  }

  async prepare() {
    fs.mkdirSync(path.join(this.folder, '.stfolder'), { recursive: true });
    const made = spawnSync('syncthing', ['generate', `--home=${this.home}`, '--no-default-folder', '--skip-port-probing'],
      { stdio: 'ignore' });
    if (made.status !== 0) throw new Error('syncthing generate failed');
    this.id = spawnSync('syncthing', ['serve', `--home=${this.home}`, '--device-id'], { encoding: 'utf8' }).stdout.trim();
    this.port = await freePort();
    this.guiPort = await freePort();
  }

  // The configuration: loopback only, the peer and the shared folder added from the defaults.
  configure(peer, dialPeer) {
    const file = path.join(this.home, 'config.xml');
    let xml = fs.readFileSync(file, 'utf8');
    xml = setOption(xml, 'listenAddress', `tcp://127.0.0.1:${this.port}`);
    for (const option of ['globalAnnounceEnabled', 'localAnnounceEnabled', 'relaysEnabled', 'natEnabled',
      'startBrowser', 'crashReportingEnabled']) xml = setOption(xml, option, 'false');
    xml = setOption(xml, 'urAccepted', '-1');
    xml = setOption(xml, 'autoUpgradeIntervalH', '0');
    xml = setOption(xml, 'reconnectionIntervalS', '1');
    xml = xml.replace(/(<gui [^>]*>\s*<address>)[^<]*/, `$1127.0.0.1:${this.guiPort}`)
      .replace(/<apikey>[^<]*<\/apikey>/, `<apikey>${this.apiKey}</apikey>`);
    const defaults = xml.slice(xml.indexOf('<defaults>'));
    const deviceTemplate = /<device id="" [\s\S]*?<\/device>/.exec(defaults)[0];
    const peerDevice = deviceTemplate.replace('<device id=""', `<device id="${peer.id}" name="peer"`)
      .replace('<address>dynamic</address>', `<address>${dialPeer ? `tcp://127.0.0.1:${peer.port}` : 'dynamic'}</address>`);
    const folderTemplate = /<folder id=""[\s\S]*?<\/folder>/.exec(defaults)[0];
    const folder = folderTemplate
      .replace('<folder id="" label="" path="~"', `<folder id="${folderId}" label="bridge" path="${this.folder}"`)
      .replace('fsWatcherDelayS="10"', 'fsWatcherDelayS="1"')
      .replace(/(<device id="[^"]+" introducedBy="">\s*<encryptionPassword><\/encryptionPassword>\s*<\/device>)/,
        `$1\n<device id="${peer.id}" introducedBy=""><encryptionPassword></encryptionPassword></device>`);
    xml = xml.replace('<gui ', `${folder}\n${peerDevice}\n<gui `);
    fs.writeFileSync(file, xml);
  }

  start() {
    const log = fs.openSync(this.log, 'a');
    this.process = spawn('syncthing', ['serve', `--home=${this.home}`, '--no-browser', '--no-restart', '--no-upgrade'],
      { env: { ...process.env, STMONITORED: '1', STNOUPGRADE: '1' }, stdio: ['ignore', log, log] });
    fs.closeSync(log);
    this.exited = new Promise((resolve) => this.process.once('exit', resolve));
  }

  async rest(method, route, body) {
    const response = await fetch(`http://127.0.0.1:${this.guiPort}${route}`, {
      method, headers: { 'X-API-Key': this.apiKey, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${route}: ${response.status}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  }

  async answering() {
    try {
      await this.rest('GET', '/rest/system/ping');
      return true;
    } catch {
      return false;
    }
  }

  scan() {
    return this.rest('POST', `/rest/db/scan?folder=${folderId}`);
  }

  paused(paused) {
    return this.rest('PATCH', `/rest/config/folders/${folderId}`, { paused });
  }

  async stop() {
    if (!this.process || this.process.exitCode !== null) return;
    this.process.kill('SIGTERM');
    const late = setTimeout(() => this.process.kill('SIGKILL'), 10_000);
    await this.exited;
    clearTimeout(late);
  }
}

// Both instances running and connected; close() stops them.
async function pairedPeers(base) {
  const first = new Peer(base, 'first');
  const second = new Peer(base, 'second');
  await first.prepare();
  await second.prepare();
  first.configure(second, true);
  second.configure(first, false);
  const close = () => Promise.all([first.stop(), second.stop()]);
  try {
    second.start();
    await until(() => second.answering(), 'the second Syncthing to answer');
    first.start();
    await until(() => first.answering(), 'the first Syncthing to answer');
    await until(async () => (await first.rest('GET', '/rest/system/connections')).connections[second.id]?.connected,
      'the two Syncthing instances to connect');
  } catch (error) {
    await close();
    throw error;
  }
  return { first, second, close };
}

module.exports = { installed, pairedPeers, until };
