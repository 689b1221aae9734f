'use strict';
// completion: a bash, zsh or fish script that completes vault's commands and
// their options, generated from the command tree so that it never falls behind.
const { Argument } = require('commander');

const flagsOf = (command) => command.options.map((option) => option.long).filter(Boolean);

// [{ name, description, flags }] for the program's commands, and the global flags.
function tree(program) {
  return {
    global: ['--help', '--version', ...flagsOf(program)],
    commands: program.commands.map((command) => ({
      name: command.name(),
      description: command.description(),
      flags: ['--help', ...flagsOf(command)],
    })),
  };
}

function bash({ global, commands }) {
  const cases = commands.map(({ name, flags }) => `    ${name}) opts="${flags.join(' ')}" ;;`).join('\n');
  return `# vault completion for bash: eval "$(vault completion bash)"
_vault() {
  local cur="\${COMP_WORDS[COMP_CWORD]}" command="" word opts
  for word in "\${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case "$word" in -*) ;; *) command="$word"; break ;; esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "${commands.map(({ name }) => name).join(' ')} ${global.join(' ')}" -- "$cur"))
    return
  fi
  case "$command" in
${cases}
    *) opts="" ;;
  esac
  if [[ "$cur" == -* ]]; then COMPREPLY=($(compgen -W "$opts" -- "$cur")); else COMPREPLY=($(compgen -f -- "$cur")); fi
}
complete -F _vault vault
`;
}

const zshQuote = (text) => text.replace(/'/g, "'\\''").replace(/:/g, '\\:');

function zsh({ global, commands }) {
  const described = commands.map(({ name, description }) => `    '${name}:${zshQuote(description)}'`).join('\n');
  const cases = commands.map(({ name, flags }) => `    ${name}) _arguments ${flags.map((flag) => `'${flag}'`).join(' ')} '*:file:_files' ;;`).join('\n');
  return `#compdef vault
# vault completion for zsh: eval "$(vault completion zsh)"
_vault() {
  local -a commands
  commands=(
${described}
  )
  if (( CURRENT == 2 )); then
    _describe 'command' commands
    _arguments ${global.map((flag) => `'${flag}'`).join(' ')}
    return
  fi
  case "\${words[2]}" in
${cases}
  esac
}
compdef _vault vault
`;
}

const fishQuote = (text) => `'${text.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;

function fish({ global, commands }) {
  const names = commands.map(({ name }) => name).join(' ');
  const lines = ['# vault completion for fish: vault completion fish | source', 'complete -c vault -f'];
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
    .addArgument(new Argument('<shell>', 'the shell').choices(Object.keys(generators))),
  async ({ program, io }, [shell]) => {
    io.stdout.write(generators[shell](tree(program)));
  }, { onDatabase: false });
}

module.exports = { register, tree };
