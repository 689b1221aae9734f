#!/usr/bin/env bash
# Runs the node:test suite against a sanitizer build of the addon:
#   scripts/run-js-tests-sanitized.sh [BUILD_DIR]
# Node itself is not instrumented, so the AddressSanitizer runtime must be the
# first library its process loads. LD_PRELOAD would do for the suite, but one
# test starts node again with a bare environment; so the suite runs on a copy
# of node that names the runtime as its first needed library, in a throwaway
# copy of the package whose build/Release holds the sanitized modules.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-asan}
addon=$build/Release/bridge.node
runtime=$(readelf -d "$addon" | sed -n 's/.*Shared library: \[\(lib\(clang_rt\.\)\{0,1\}asan[^]]*\)\].*/\1/p')
if [ -z "$runtime" ]; then
  echo "$addon does not load an AddressSanitizer runtime" >&2
  exit 1
fi

package=$(mktemp -d "${TMPDIR:-/tmp}/bridge-sanitized-XXXXXX")
trap 'rm -rf "$package"' EXIT
mkdir -p "$package/build/Release" "$package/scripts" "$package/tests"
# Copies, not links: the loader and the tests find the modules relative to
# their own real paths.
cp package.json README.md Makefile "$package/"
cp -r lib bin examples docs "$package/"
cp -r tests/js "$package/tests/"
cp scripts/run-js-tests.js scripts/install.js scripts/native-targets.js "$package/scripts/"
cp "$build"/Release/*.node "$build"/Release/*.node.integrity.json "$package/build/Release/"
ln -s "$PWD/node_modules" "$package/node_modules"
cp "$(command -v node)" "$package/node"
patchelf --add-needed "$runtime" "$package/node"

# V8 leaves its heap to the operating system at exit, which the leak checker
# would report; memory errors and undefined behaviour still end the run.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$package/node" "$package/scripts/run-js-tests.js"
