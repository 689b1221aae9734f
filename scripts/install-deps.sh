#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine: Debian packages
# that are missing, then the npm packages of package-lock.json.
#
#   scripts/install-deps.sh          everything: the build, the tests, CI's tool chains
#   scripts/install-deps.sh --demo   only what building the module and `make demo` need
set -euo pipefail
cd "$(dirname "$0")/.."

# Building the module and running the terminal client's walkthrough.
packages=(g++ cmake make pkg-config libsodium-dev libsimdjson-dev)
if [ "${1:-}" != "--demo" ]; then
  # The test and benchmark programs, the shells and tmux the terminal client's
  # tests drive, and gdb (gcore, for the core-dump test).
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev
             tmux zsh fish gdb)
  # Sync through a shared folder and git: two Syncthing instances on loopback, git repositories.
  packages+=(syncthing git)
  # The Windows build and its tests: the MinGW-w64 compilers, what builds
  # libsodium from Debian's source package (apt-get source), Wine, and the
  # locale sources from which the tests make the Japanese locale Wine runs under.
  packages+=(g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix dpkg-dev autoconf automake libtool wine64 locales)
  # The sanitizer and fuzzing builds: clang 14 with its sanitizer and libFuzzer
  # runtimes, and patchelf to run node on the AddressSanitizer runtime.
  packages+=(clang-14 libclang-rt-14-dev patchelf)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
# Node.js may come from another packager whose nodejs already carries npm;
# Debian's own packages are only wanted when the commands are missing.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
