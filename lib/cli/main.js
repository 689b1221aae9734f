'use strict';
// The `vault` terminal client: parses the command line, runs one command,
// and answers with an exit code from exit-codes.js.
const { Command, CommanderError } = require('commander');
const { CliError, exitCodes, exitCodeMeanings } = require('./exit-codes');
const { fromThrown } = require('./call-results');
const { Output } = require('./output');
const { PassphraseSource } = require('./passphrase');
const { spinnerFor } = require('./spinner');
const { Vault } = require('./vault');
const { version } = require('../../package.json');

const commandModules = ['init', 'list', 'show', 'entry-changes', 'generate', 'export', 'import', 'merge', 'csv']
  .map((file) => require(`./commands/${file}`));

const helpFooter = `
Passphrases are typed at a prompt without echo, or read one per line from
standard input when that is not a terminal; never from arguments or the
environment. Databases live in $XDG_DATA_HOME/zuvuroridur (or
~/.local/share/zuvuroridur).

Exit codes:
${exitCodeMeanings.map(([code, meaning]) => `  ${String(code).padStart(3)}  ${meaning}`).join('\n')}`;

function buildProgram(io, state) {
  const program = new Command('vault')
    .description('Keep passwords in sealed databases and carry them between devices.')
    .version(version)
    .option('--json', 'machine-readable output on standard output')
    .showHelpAfterError('(run vault --help for usage)')
    .exitOverride()
    .configureOutput({
      writeOut: (text) => io.stdout.write(text),
      writeErr: (text) => io.stderr.write(text),
    })
    .addHelpText('after', helpFooter);

  // One session per run, made when the command's action starts.
  const session = (command, { stdinHoldsData = false } = {}) => {
    const { json = false } = command.optsWithGlobals();
    state.output = new Output({ ...io, json });
    state.passphrases = new PassphraseSource({ stdin: io.stdin, stderr: io.stderr, stdinHoldsData });
    const vault = new Vault(io.api, spinnerFor(io.stderr, io.env));
    return { vault, passphrases: state.passphrases, output: state.output, io };
  };
  for (const module of commandModules) module.register(program, session);
  return program;
}

// Runs the client on argv (without node and script); resolves to the exit code.
async function run(argv, io) {
  const state = {};
  const program = buildProgram(io, state);
  try {
    await program.parseAsync(argv, { from: 'user' });
    return exitCodes.ok;
  } catch (error) {
    if (error instanceof CommanderError) {
      // Help and version asked for exit 0; help shown for a usage fault does not.
      return error.exitCode === 0 ? exitCodes.ok : exitCodes.usage;
    }
    const failure = fromThrown(error);
    (state.output || new Output({ ...io, json: false })).error(failure);
    if (!(error instanceof CliError) && !error.code) io.stderr.write(`${error.stack}\n`);
    return failure.exitCode;
  } finally {
    if (state.passphrases) state.passphrases.close();
  }
}

module.exports = { run };
