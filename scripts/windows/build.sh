#!/usr/bin/env bash
# Cross builds the Windows modules (build-windows/bridge.node, bridge_async.node)
# and the C++ test programs (.exe) with the MinGW-w64 compilers, against the
# static libraries that scripts/build-static-deps.sh builds from Debian's sources.
# Arguments, when given, are the CMake targets to build instead of all.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}

JOBS=$jobs scripts/build-static-deps.sh windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_PREFIX_PATH="$PWD/build-deps/windows" -DCMAKE_BUILD_TYPE=Release \
  -DBRIDGE_NODE_MODULES=ON -DBRIDGE_TESTS=ON -Wno-dev --no-warn-unused-cli >/dev/null
cmake --build build-windows --parallel "$jobs" ${1:+--target "$@"}
