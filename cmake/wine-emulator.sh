#!/bin/sh
# Runs a Windows program under Wine for CTest and build steps:
#   wine-emulator.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is created on first use. Wine's background processes (wineserver
# and the services that wineboot starts) are launched here with their
# standard streams closed: started by the program instead, they would inherit
# its output pipe and hold CTest until they exit.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration, no Mono or Gecko prompts in an unattended prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# wine64 directly: Debian's wine wrapper looks for a 32-bit Wine first.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=$(command -v wineserver64 || command -v wineserver)
[ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64

mkdir -p "$prefix"
# One server for all the programs of a test run; it stays 30 s after the last
# one so that the next test does not pay for a new server and services.
# wineserver exits with 2 when one is running already: the services are
# then up, and only the call that started the server runs wineboot. Parallel
# tests wait here while it does, and while the first one makes the prefix.
# The lock's descriptor is closed for what Wine starts: its server and
# services would hold the lock for as long as they live.
(
  flock 9
  started=0
  "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&- || started=$?
  if [ ! -f "$prefix/.zacc-ready" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&-
    touch "$prefix/.zacc-ready"
  elif [ "$started" -eq 0 ]; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
