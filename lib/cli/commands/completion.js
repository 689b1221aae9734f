'use strict';
// completion: a bash, zsh or fish script that completes vault's commands,
// their options, and the database a command names, generated from the
// command tree so that it never falls behind. Database names come from
// `vault completion <shell> --databases`, which lists the storage directory
// and opens nothing; entry names are completed only inside `vault shell`,
// the one place a database stays unlocked, so that Tab never derives a key.
const { Argument, Option } = require('commander');

const flagsOf = (command) => command.options.map((option) => option.long).filter(Boolean);
const valueFlagsOf = (command) => command.options.filter((option) => option.required || option.optional)
  .map((option) => option.long);

// The program's commands with their flags, whether each names a database
// first, the global flags, and every flag that takes a value.
function tree(program) {
  const commands = program.commands.map((command) => ({
    name: command.name(),
    description: command.description(),
    flags: ['--help', ...flagsOf(command)],
    database: command.registeredArguments[0]?.name() === 'db',
  }));
  const valueFlags = [...new Set([program, ...program.commands].flatMap(valueFlagsOf))];
  return { global: ['--help', '--version', ...flagsOf(program)], commands, valueFlags };
}

const databaseCommands = (commands) => commands.filter(({ database }) => database).map(({ name }) => name);

function bash({ global, commands, valueFlags }) {
  const cases = commands.map(({ name, flags }) => `    ${name}) opts="${flags.join(' ')}" ;;`).join('\n');
  return `# vault completion for bash: eval "$(vault completion bash)"
_vault() {
  local cur="\${COMP_WORDS[COMP_CWORD]}" command="" word opts skip="" name i positional=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="\${COMP_WORDS[i]}"
    if [ -n "$skip" ]; then skip=""; continue; fi
    case "$word" in
      ${valueFlags.join('|')}) skip=1 ;;
      -*) ;;
      *) if [ -z "$command" ]; then command="$word"; else positional=$((positional + 1)); fi ;;
    esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "${commands.map(({ name }) => name).join(' ')} ${global.join(' ')}" -- "$cur"))
    return
  fi
  case "$command" in
${cases}
    *) opts="" ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  elif [ "$positional" -eq 0 ] && [[ " ${databaseCommands(commands).join(' ')} " == *" $command "* ]]; then
    COMPREPLY=()
    while IFS= read -r name; do
      [[ "$name" == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <(vault completion bash --databases 2>/dev/null)
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _vault vault
`;
}

const zshQuote = (text) => text.replace(/'/g, "'\\''").replace(/:/g, '\\:');

function zsh({ global, commands, valueFlags }) {
  const described = commands.map(({ name, description }) => `    '${name}:${zshQuote(description)}'`).join('\n');
  const spec = (flag) => (valueFlags.includes(flag) ? `'${flag}:value: '` : `'${flag}'`);
  const cases = commands.map(({ name, flags, database }) => `    ${name}) _arguments ${flags.map(spec).join(' ')} ` +
    `${database ? "'1:database:_vault_databases' " : ''}'*:file:_files' ;;`).join('\n');
  return `#compdef vault
# vault completion for zsh: eval "$(vault completion zsh)"
_vault_databases() {
  local -a names
  names=(\${(f)"$(vault completion zsh --databases 2>/dev/null)"})
  compadd -a names
}
_vault() {
  local -a commands
  commands=(
${described}
  )
  local i=2
  while (( i < CURRENT )) && [[ "\${words[i]}" == -* ]]; do
    case "\${words[i]}" in ${valueFlags.join('|')}) (( i++ )) ;; esac
    (( i++ ))
  done
  if (( CURRENT <= i )); then
    _describe 'command' commands
    _arguments ${global.map(spec).join(' ')}
    return
  fi
  local command="\${words[i]}"
  shift $(( i - 1 )) words
  (( CURRENT -= i - 1 ))
  case "$command" in
${cases}
  esac
}
compdef _vault vault
`;
}

const fishQuote = (text) => `'${text.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;

function fish({ global, commands, valueFlags }) {
  const names = commands.map(({ name }) => name).join(' ');
  const lines = ['# vault completion for fish: vault completion fish | source', 'complete -c vault -f',
    '# Whether the word being typed is the database of a command that names one.',
    'function __vault_needs_database',
    '  set -l tokens (commandline -opc)',
    '  set -l command',
    '  set -l positional 0',
    '  set -l skip 0',
    '  for token in $tokens[2..-1]',
    '    if test $skip = 1',
    '      set skip 0',
    `    else if contains -- $token ${valueFlags.join(' ')}`,
    '      set skip 1',
    "    else if not string match -q -- '-*' $token",
    '      if test -z "$command"',
    '        set command $token',
    '      else',
    '        set positional (math $positional + 1)',
    '      end',
    '    end',
    '  end',
    `  contains -- "$command" ${databaseCommands(commands).join(' ')}; and test $positional -eq 0`,
    'end',
    "complete -c vault -n '__vault_needs_database' -a '(vault completion fish --databases 2>/dev/null)'"];
  for (const { name, description } of commands) {
    lines.push(`complete -c vault -n 'not __fish_seen_subcommand_from ${names}' -a ${name} -d ${fishQuote(description)}`);
  }
  for (const flag of global) lines.push(`complete -c vault -n 'not __fish_seen_subcommand_from ${names}' -l ${flag.slice(2)}`);
  for (const { name, flags } of commands) {
    for (const flag of flags) lines.push(`complete -c vault -n '__fish_seen_subcommand_from ${name}' -l ${flag.slice(2)}`);
  }
  return `${lines.join('\n')}\n`;
}

const generators = { bash, zsh, fish };

function register(kit) {
  if (kit.shell) return;
  kit.action(kit.command('completion')
    .description('print a completion script for bash, zsh or fish')
    .addArgument(new Argument('<shell>', 'the shell').choices(Object.keys(generators)))
    .addOption(new Option('--databases', 'the database names, one a line, for the script').hideHelp()),
  async ({ program, io }, [shell], options) => {
    if (options.databases) {
      const { databaseNames } = require('../database-names');
      io.stdout.write(databaseNames(io.env).map((name) => `${name}\n`).join(''));
      return;
    }
    io.stdout.write(generators[shell](tree(program)));
  }, { onDatabase: false });
}

module.exports = { register, tree };
