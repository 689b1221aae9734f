# Sourced: a private Wine prefix inside the build tree (never ~/.wine), quiet,
# with no display and without the Mono and Gecko installs that a new prefix
# would otherwise offer. Defines wine64 and prepare_wine_prefix.
windows_build=${windows_build:-$PWD/build-windows}
export WINEPREFIX=$windows_build/wine-prefix
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Debian installs the 64-bit loader outside the PATH.
wine64() { /usr/lib/wine/wine64 "$@"; }

# A new prefix reports Windows 7, which Node.js refuses: it is set to Windows 10.
prepare_wine_prefix() {
  [ -f "$WINEPREFIX/.bridge-ready" ] && return
  rm -rf "$WINEPREFIX"
  echo "preparing the Wine prefix build-windows/wine-prefix"
  wine64 wineboot --init </dev/null >"$windows_build/wineboot.log" 2>&1
  wine64 winecfg /v win10 </dev/null >>"$windows_build/wineboot.log" 2>&1
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/.bridge-ready"
}

# A Unix path as the Windows one Wine gives it (its Z: drive is /).
windows_path() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }
