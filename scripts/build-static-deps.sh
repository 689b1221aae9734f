#!/usr/bin/env bash
# Builds static libsodium and simdjson (and, for Windows, GoogleTest) from
# Debian's own sources, for the binaries that ship: no Debian package has them
# for MinGW-w64, and Debian's libsodium.a is not position independent, so it
# cannot go into a Linux module.
#
#   scripts/build-static-deps.sh windows   ->  build-deps/windows/{include,lib}
#   scripts/build-static-deps.sh linux     ->  build-deps/linux/{include,lib}
#
# Each library is built once per source version: a second run only checks
# the stamps. JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

target=${1:?usage: build-static-deps.sh windows|linux}
jobs=${JOBS:-$(nproc)}
deps=$checkout/build-deps
sources=$deps/sources
prefix=$deps/$target
mkdir -p "$sources" "$prefix"

case $target in
  windows)
    # The -posix compilers: std::thread and std::mutex need their thread model.
    host=x86_64-w64-mingw32
    export CC=$host-gcc-posix CXX=$host-g++-posix
    cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$checkout/cmake/mingw-w64.cmake")
    # GCC offers _xgetbv() only with -mxsave. Without it libsodium's configure
    # finds no way to read XCR0 on Windows (its inline assembly is SysV only),
    # takes the CPU for one without AVX and never picks its AVX2 Argon2 kernel.
    sodium_configure=(--host=$host CFLAGS="-O2 -mxsave")
    ;;
  linux)
    export CC=gcc CXX=g++
    cmake_target=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
    sodium_configure=(--with-pic CFLAGS="-O2")
    ;;
  *) echo "unknown target $target (windows or linux)" >&2; exit 2 ;;
esac

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# apt-get source needs deb-src entries: the same archives and suites as the
# binary ones, written beside them once.
ensure_source_lists() {
  [ -n "$(apt-cache showsrc libsodium 2>/dev/null)" ] && return
  local lists=/etc/apt/sources.list.d/bridge-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$lists" >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | as_root tee /etc/apt/sources.list.d/bridge-deb-src.list >/dev/null
  fi
  as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# The unpacked Debian source tree of package (its patches applied), printed.
source_tree() {
  local package=$1 version
  version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1)
  local upstream=${version#*:}; upstream=${upstream%-*}
  local tree=$sources/$package-$upstream
  if [ ! -f "$tree/.unpacked" ]; then
    rm -rf "$tree"
    (cd "$sources" && apt-get source -qq "$package=$version" >/dev/null 2>"$sources/$package.log") \
      || { cat "$sources/$package.log" >&2; exit 1; }
    touch "$tree/.unpacked"
  fi
  echo "$tree"
}

# Runs the build of name unless the stamp says this source tree was built already.
built() { [ -f "$prefix/.$1-stamp" ] && [ "$(cat "$prefix/.$1-stamp")" = "$2" ]; }
stamp() { echo "$2" > "$prefix/.$1-stamp"; }

build_libsodium() {
  local tree; tree=$(source_tree libsodium)
  built libsodium "$tree" && return
  echo "building libsodium for $target from $(basename "$tree")"
  # Debian's tree is upstream's git tree: configure is generated, as Debian's build does.
  [ -x "$tree/configure" ] || (cd "$tree" && autoreconf -fi >/dev/null 2>&1)
  local work=$deps/builds/$target-libsodium
  rm -rf "$work"; mkdir -p "$work"
  (cd "$work" && "$tree/configure" --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking "${sodium_configure[@]}" >configure.log 2>&1 \
    && make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) \
    || { tail -30 "$work"/*.log >&2; exit 1; }
  stamp libsodium "$tree"
}

# A CMake project from source, installed into the prefix.
build_cmake() {
  local name=$1 tree=$2; shift 2
  built "$name" "$tree" && return
  echo "building $name for $target from $(basename "$tree")"
  local work=$deps/builds/$target-$name
  rm -rf "$work"
  cmake -S "$tree" -B "$work" "${cmake_target[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/builds/$target-$name.log" \
    && cmake --build "$work" --parallel "$jobs" >>"$deps/builds/$target-$name.log" \
    && cmake --install "$work" >>"$deps/builds/$target-$name.log" \
    || { tail -30 "$deps/builds/$target-$name.log" >&2; exit 1; }
  stamp "$name" "$tree"
}

ensure_source_lists
mkdir -p "$deps/builds"
build_libsodium
build_cmake simdjson "$(source_tree simdjson)" -DSIMDJSON_DEVELOPER_MODE=OFF
if [ "$target" = windows ]; then
  # GoogleTest from the sources that libgtest-dev installs, for the test programs.
  build_cmake googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
fi
