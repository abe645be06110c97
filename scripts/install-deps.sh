#!/bin/sh
# Installs the Debian packages Velmora needs to build, run and test.
# Idempotent: does nothing and prints nothing when everything is present.
set -eu

PACKAGES="cmake make g++ pkg-config libvtk9-dev libx11-dev libgtest-dev googletest libbenchmark-dev \
xvfb xauth xdotool x11-utils libgl1-mesa-dri libglx-mesa0 mesa-utils imagemagick \
clang libclang-rt-dev valgrind"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
