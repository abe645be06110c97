#!/bin/sh
# Configures and builds the release tree in build/. Arguments go to CMake's
# configure step (e.g. -DVELMORA_BUILD_TESTS=OFF).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
