#!/bin/sh
# Installs what is missing, builds, and smooths the example model in data/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh -DVELMORA_BUILD_TESTS=OFF
exec ./build/velmora data/noisy_sphere.vtk 20 3
