'use strict';
// The `vault` terminal client: parses the command line, runs one command,
// and answers with an exit code from exit-codes.js. The same command tree,
// without the database argument, serves the lines of `vault shell`.
const { CliError, exitCodes, exitCodeMeanings } = require('./exit-codes');
const { fromThrown } = require('./failures');
const { Output } = require('./output');
const { PassphraseSource } = require('./passphrase');
const { spinnerFor } = require('./spinner');
const { VaultAccess } = require('./vault');
const { databaseName } = require('./names');
const { notUtf8 } = require('./safe-text');
const { version } = require('../../package.json');

// Required when the command tree is built, not when the module is.
const commandFiles = ['init', 'list', 'show', 'find', 'entry-changes', 'rm', 'mv', 'history', 'passwd',
  'clip', 'generate', 'export', 'import', 'merge', 'csv', 'shell', 'completion',
  // One-time codes.
  'code',
  // sync through a shared folder or git
  'sync', 'devices',
  // the audit
  'audit'];

const helpFooter = `
Passphrases are typed at a prompt without echo, or read one per line from
standard input when that is not a terminal (or from --passphrase-fd); never
from arguments or the environment. Databases live in $XDG_DATA_HOME/zuvuroridur (or
~/.local/share/zuvuroridur).

Exit codes:
${exitCodeMeanings.map(([code, meaning]) => `  ${String(code).padStart(3)}  ${meaning}`).join('\n')}`;

// What every command's action gets: the database it names, the prompts, the
// output, and open(), which asks the passphrase and opens the database once.
class CommandKit {
  constructor(program, io, state, shell) {
    this.program = program;
    this.io = io;
    this.state = state;
    this.shell = shell; // { db, vault } inside `vault shell`, else null
  }

  command(name) {
    return this.program.command(name);
  }

  // A command on one database: its first argument names it, except in the shell.
  vaultCommand(name) {
    const command = this.program.command(name);
    return this.shell ? command : command.argument('<db>', 'database name');
  }

  // handler(context, positional arguments, options); stdinHoldsData(args,
  // options) says when standard input carries data, not answers.
  action(command, handler, { onDatabase = true, stdinHoldsData = () => false } = {}) {
    command.action(async (...args) => {
      const self = args.pop();
      const options = args.pop();
      const db = onDatabase ? (this.shell ? this.shell.db : args.shift()) : null;
      const dataOnStdin = stdinHoldsData(args, options);
      if (dataOnStdin && this.shell) {
        throw new CliError(exitCodes.usage, 'stdin_is_the_shell',
          'In the shell, standard input is the shell\'s own: give a file instead of -.');
      }
      await handler(this.context(self, db, dataOnStdin), args, options);
    });
    return command;
  }

  context(command, db, stdinHoldsData) {
    const { json = false, passphraseFd = null } = command.optsWithGlobals();
    const { io, state, shell } = this;
    state.output = new Output({ ...io, json });
    state.passphrases = shell ? shell.passphrases
      : new PassphraseSource({ stdin: io.stdin, stderr: io.stderr, stdinHoldsData, passphraseFd });
    const access = new VaultAccess({ api: io.api, backend: io.backend, during: spinnerFor(io.stderr, io.env) });
    const name = db === null ? null : databaseName(db);
    return {
      db,
      name,
      io,
      access,
      shell,
      program: this.program,
      output: state.output,
      passphrases: state.passphrases,
      open: (options) => (shell ? shell.vault : access.unlock(state.passphrases, name, db, options)),
    };
  }
}

function buildProgram(io, state, shell = null) {
  const { Command } = require('commander');
  const program = new Command(shell ? '' : 'vault')
    .exitOverride()
    .configureOutput({
      writeOut: (text) => io.stdout.write(text),
      writeErr: (text) => io.stderr.write(text),
    });
  if (shell) {
    program.name('vault shell').usage('<command> [arguments] [options]')
      .description(`The commands of vault on "${shell.db}", without the database argument; exit ends the shell.`)
      .helpCommand(true).option('--json', 'machine-readable output on standard output');
  } else {
    program.description('Keep passwords in sealed databases and carry them between devices.')
      .version(version)
      .option('--json', 'machine-readable output on standard output')
      .option('--passphrase-fd <n>', 'read passphrases one a line from this open file descriptor, ' +
        'not the terminal or standard input (for scripts)', parseFd)
      .showHelpAfterError('(run vault --help for usage)')
      .addHelpText('after', helpFooter);
  }
  const kit = new CommandKit(program, io, state, shell);
  for (const file of commandFiles) require(`./commands/${file}`).register(kit);
  return program;
}

function parseFd(text) {
  const { InvalidArgumentError } = require('commander');
  if (!/^\d{1,9}$/.test(text)) throw new InvalidArgumentError('expected a file descriptor number.');
  return Number(text);
}

function refuseArgumentsNotUtf8(argv) {
  if (argv.some(notUtf8)) {
    throw new CliError(exitCodes.badInput, 'not_utf8',
      'An argument is not UTF-8 text (its bytes were replaced by U+FFFD); nothing was done.');
  }
}

// Runs one command line; resolves to its exit code. Failures are reported.
async function runCommandLine(argv, io, state, shell = null) {
  try {
    refuseArgumentsNotUtf8(argv);
    await buildProgram(io, state, shell).parseAsync(argv, { from: 'user' });
    return exitCodes.ok;
  } catch (error) {
    if (error instanceof require('commander').CommanderError) {
      // Help and version asked for exit 0; help shown for a usage fault does not.
      return error.exitCode === 0 ? exitCodes.ok : exitCodes.usage;
    }
    const failure = fromThrown(error);
    (state.output || new Output({ ...io, json: false })).error(failure);
    if (!(error instanceof CliError) && !error.code) io.stderr.write(`${error.stack}\n`);
    return failure.exitCode;
  }
}

// Runs the client on argv (without node and script); resolves to the exit code.
async function run(argv, io) {
  const state = {};
  try {
    return await runCommandLine(argv, io, state);
  } finally {
    if (state.passphrases) state.passphrases.close();
  }
}

module.exports = { run, runCommandLine, buildProgram };
