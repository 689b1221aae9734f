'use strict';
// Runs the vault client as a script would (pipes) and as a person would (a
// pseudo-terminal in a private tmux server). Each device is a fresh HOME and
// XDG_DATA_HOME, removed when the test process exits.
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { onWindows, underWine, skipOnWindows, skipOnWindowsItself } = require('./support');

const vaultScript = path.join(__dirname, '..', '..', 'bin', 'vault.js');
const homes = [];
process.on('exit', () => { for (const home of homes) fs.rmSync(home, { recursive: true, force: true }); });
let devices = 0;

function device() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vault-cli-'));
  homes.push(home);
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data') };
  if (underWine) {
    // The storage root of a logon name of the device's own (support.js).
    devices += 1;
    env.BRIDGE_WINE_LOGON = `vault-device-${process.pid}-${devices}`;
    homes.push(path.join('C:\\Users', env.BRIDGE_WINE_LOGON));
  }
  // Options a run adds keep the preload that hands the logon name on.
  const plus = (extraEnv) => (underWine && extraEnv.NODE_OPTIONS
    ? { ...extraEnv, NODE_OPTIONS: `${env.NODE_OPTIONS} ${extraEnv.NODE_OPTIONS}` } : extraEnv);
  for (const name of ['NO_COLOR', 'FORCE_COLOR', 'CI']) delete env[name];
  return {
    home,
    env,
    // Under Wine the device's storage root, data/, is its logon name's.
    path: (file) => (underWine && /^data[/\\]/.test(file)
      ? path.join('C:\\Users', env.BRIDGE_WINE_LOGON, 'AppData', 'Local', file.slice(5)) : path.join(home, file)),
    // vault with `lines` (passphrases and the like) as standard input.
    // maxBuffer: a database of thousands of entries exports more than the 1 MB default.
    run(args, { lines = [], input = lines.map((line) => `${line}\n`).join(''), extraEnv = {} } = {}) {
      const result = spawnSync(process.execPath, [vaultScript, ...args],
        { input, env: { ...env, ...plus(extraEnv) }, cwd: home, encoding: 'utf8', maxBuffer: 1 << 30 });
      return { status: result.status, stdout: result.stdout, stderr: result.stderr };
    },
    // As run, without blocking: resolves when vault exits.
    start(args, { lines = [], extraEnv = {} } = {}) {
      const child = spawn(process.execPath, [vaultScript, ...args], { env: { ...env, ...plus(extraEnv) }, cwd: home });
      const out = { stdout: '', stderr: '' };
      child.stdout.on('data', (chunk) => { out.stdout += chunk; });
      child.stderr.on('data', (chunk) => { out.stderr += chunk; });
      child.stdin.end(lines.map((line) => `${line}\n`).join(''));
      return new Promise((resolve) => { child.on('close', (status) => resolve({ status, ...out })); });
    },
    // Runs a script with this device's storage root, as another client on it would.
    script(code) {
      const result = spawnSync(process.execPath, ['-e', code], { env, cwd: home, encoding: 'utf8' });
      if (result.status !== 0) throw new Error(result.stderr);
      return result.stdout;
    },
  };
}

const quote = (text) => `'${String(text).replace(/'/g, "'\\''")}'`;
let sessions = 0;

// One vault command in a pane of its own tmux server.
class Terminal {
  constructor(dev, args, { env = {}, stdinFile } = {}) {
    sessions += 1;
    this.socket = path.join(dev.home, `tmux-${sessions}.sock`);
    const variables = Object.entries({ HOME: dev.env.HOME, XDG_DATA_HOME: dev.env.XDG_DATA_HOME, ...env })
      .map(([name, value]) => `${name}=${quote(value)}`);
    const redirect = stdinFile ? ` < ${quote(stdinFile)}` : '';
    const command = `cd ${quote(dev.home)} && env -u NO_COLOR -u CI ${variables.join(' ')} ` +
      `${quote(process.execPath)} ${quote(vaultScript)} ${args.map(quote).join(' ')}${redirect}; ` +
      'echo "[exit $?]"; sleep 60';
    this.tmux('new-session', '-d', '-x', '150', '-y', '40', command);
  }

  tmux(...args) {
    const env = { ...process.env };
    delete env.TMUX;
    return execFileSync('tmux', ['-S', this.socket, ...args], { env, encoding: 'utf8' });
  }

  // The visible text; with escapes, as colour codes too.
  screen({ escapes = false } = {}) {
    return this.tmux('capture-pane', '-p', ...(escapes ? ['-e'] : []));
  }

  text(literal) { this.tmux('send-keys', '-l', literal); }

  // Waits for the prompt, then types the answer and Enter.
  async answer(prompt, literal) {
    await this.waitFor(prompt);
    this.text(literal);
    this.keys('Enter');
  }

  keys(...names) { this.tmux('send-keys', ...names); }

  async waitFor(pattern, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const screen = this.screen();
      // capture-pane drops the spaces at the end of a line, as after a prompt.
      const found = typeof pattern === 'string' ? screen.includes(pattern.trimEnd()) : pattern.exec(screen);
      if (found) return found;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${pattern}; the screen:\n${screen}`);
      await new Promise((resolve) => { setTimeout(resolve, 40); });
    }
  }

  async exitCode() {
    return Number((await this.waitFor(/\[exit (\d+)\]/))[1]);
  }

  close() {
    try { this.tmux('kill-server'); } catch { /* already gone */ }
  }
}

// Runs body with a terminal that is closed afterwards, whatever happens.
async function inTerminal(dev, args, options, body) {
  const terminal = new Terminal(dev, args, options);
  try {
    return await body(terminal);
  } finally {
    terminal.close();
  }
}

const bridgePath = path.join(__dirname, '..', '..', 'lib', 'index.js');
const vaultModulePath = path.join(__dirname, '..', '..', 'lib', 'vault.js');

// What a run of the client asked of its open vault: a preload counts the
// calls of each bridge/vault method and, where /proc says, the bytes the
// process read (null elsewhere). extraEnv goes to dev.run; counts() reads the
// figures of the last run.
function countingVault(dev) {
  const preload = dev.path('count-vault-calls.js');
  const out = dev.path('vault-calls.json');
  fs.writeFileSync(preload, `'use strict';
const fs = require('node:fs');
const { Vault } = require(${JSON.stringify(vaultModulePath)});
const calls = {};
for (const method of Object.getOwnPropertyNames(Vault.prototype)) {
  const { value } = Object.getOwnPropertyDescriptor(Vault.prototype, method);
  if (method === 'constructor' || typeof value !== 'function') continue;
  Vault.prototype[method] = function counted(...args) {
    calls[method] = (calls[method] || 0) + 1;
    return value.apply(this, args);
  };
}
process.on('exit', () => {
  let readBytes = null;
  try { readBytes = Number(/^rchar: (\\d+)$/m.exec(fs.readFileSync('/proc/self/io', 'utf8'))[1]); } catch { /* no /proc */ }
  fs.writeFileSync(${JSON.stringify(out)}, JSON.stringify({ calls, readBytes }));
});
`);
  return {
    extraEnv: { NODE_OPTIONS: `--require ${JSON.stringify(preload)}` },
    counts() { return JSON.parse(fs.readFileSync(out, 'utf8')); },
  };
}

// The standard output of a run that must succeed; its JSON.
function ok(result) {
  if (result.status !== 0) throw new Error(`exit ${result.status}: ${result.stderr}`);
  return result.stdout;
}

const json = (result) => JSON.parse(ok(result));

// The option of every test that runs the client as a device: a device is a
// storage root of its own (XDG_DATA_HOME), which Windows, whose root is the
// logon user's, gives only under Wine (a logon name per device).
const asDevice = skipOnWindowsItself('a device is a storage root of its own, and the root is the logon user\'s');
// For a test that types into the client on a terminal: a tmux pane.
const onTerminal = onWindows ? skipOnWindows('the terminal is a tmux pane, and tmux is a Unix program') : asDevice;
// For a test that hands the client a stand-in xclip, a shell script.
const withXclip = onWindows ? skipOnWindows('the stand-in clipboard tool is a shell script, and the client knows X11 and Wayland tools only') : asDevice;

module.exports = { device, inTerminal, vaultScript, bridgePath, vaultModulePath, countingVault, ok, json, asDevice, onTerminal, withXclip };
