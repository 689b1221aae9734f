'use strict';
// The system clipboard through wl-copy (Wayland), xclip or xsel (X11). The
// text goes to the tool on its standard input, never in its arguments, where
// other users could read it in the process list.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { CliError, exitCodes } = require('./exit-codes');

const tools = [
  { program: 'wl-copy', display: 'WAYLAND_DISPLAY', copy: [], paste: ['wl-paste', '--no-newline'] },
  { program: 'xclip', display: 'DISPLAY', copy: ['-selection', 'clipboard', '-in'],
    paste: ['xclip', '-selection', 'clipboard', '-out'] },
  { program: 'xsel', display: 'DISPLAY', copy: ['--clipboard', '--input'], paste: ['xsel', '--clipboard', '--output'] },
];

function onPath(program, env) {
  return (env.PATH || '').split(path.delimiter).filter(Boolean)
    .map((dir) => path.join(dir, program))
    .find((file) => { try { fs.accessSync(file, fs.constants.X_OK); return true; } catch { return false; } });
}

// Runs a tool: with `input` (copying) on its standard input, else (pasting)
// for what it prints. The copying tools stay behind to serve the clipboard,
// so their output is not waited for; they run in a session of their own, so
// that Ctrl-C or a closing terminal, which signal the terminal's processes,
// cannot end one (and empty the clipboard) before the client has cleared it.
function runTool(file, args, env, input) {
  return new Promise((resolve, reject) => {
    const copying = input !== undefined;
    const child = spawn(file, args, {
      env, detached: copying, stdio: [copying ? 'pipe' : 'ignore', copying ? 'ignore' : 'pipe', 'ignore'],
    });
    const chunks = [];
    if (!copying) child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve(Buffer.concat(chunks).toString('utf8'))
      : reject(new Error(`${path.basename(file)} exited with ${code}`))));
    if (copying) {
      // A tool that ends before it has read everything fails by its exit code.
      child.stdin.on('error', () => {});
      child.stdin.end(input);
    }
  });
}

class Clipboard {
  constructor(tool, env) {
    this.tool = tool;
    this.env = env;
    this.copyFile = onPath(tool.program, env);
    this.pasteFile = onPath(tool.paste[0], env);
  }

  // The first tool that is installed and has its display; a clear error when none.
  static find(env) {
    const usable = tools.find((tool) => env[tool.display] && onPath(tool.program, env));
    if (!usable) {
      throw new CliError(exitCodes.failure, 'no_clipboard_tool',
        'No clipboard tool: install wl-clipboard (Wayland) or xclip or xsel (X11), in a graphical session. ' +
        'Without one, vault show --field password prints the password.');
    }
    return new Clipboard(usable, env);
  }

  get name() { return this.tool.program; }

  copy(text) {
    return runTool(this.copyFile, this.tool.copy, this.env, text);
  }

  // What the clipboard holds, or null when it cannot be read.
  async contents() {
    if (!this.pasteFile) return null;
    try {
      return await runTool(this.pasteFile, this.tool.paste.slice(1), this.env);
    } catch {
      return null;
    }
  }

  // Empties the clipboard, only if it still holds the text (the person may
  // have copied something else since). Resolves to 'cleared', 'empty' (it
  // held nothing by then) or 'other' (something else, or it cannot be read).
  async clearIf(text) {
    const held = await this.contents();
    if (held === text) {
      await this.copy('');
      return 'cleared';
    }
    return held === '' ? 'empty' : 'other';
  }
}

module.exports = { Clipboard };
