#!/bin/sh
# Installs with apt-get those of the named Debian packages that are missing.
#   scripts/require-packages.sh [--no-install-recommends] PACKAGE...
set -eu
options=""
if [ "${1:-}" = "--no-install-recommends" ]; then
  options=$1
  shift
fi
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $options $missing
