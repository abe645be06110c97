#!/bin/sh
# Side-by-side bench: velmora against CGAL jet smoothing, PCL moving least
# squares and VTK's windowed-sinc filter, on the same number of threads each
# (one unless --threads is given; --threads 16,1 gives a table for each, and
# --pin C holds the one-thread runs to CPU C).
#
#   sh bench/peers/run.sh [mesh.vtk] [N...] [--truth sphere|none] [--passes P]
#                         [--threads T[,T...]] [--pin C] [--rounds R]
#                         [--only velmora,cgal,pcl,sinc]
#
# Installs the peer libraries (Debian libcgal-dev, libpcl-dev, libtbb-dev for
# CGAL's parallel mode) when missing,
# builds the bench in build-peers/ (or $VELMORA_PEERS_BUILD_DIR) and prints a
# markdown table on standard output; progress goes to standard error. Without
# a mesh it makes a noisy unit sphere of about 199k vertices. N defaults to
# 10 20 40.
set -eu

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMORA_PEERS_BUILD_DIR:-$repo/build-peers}

sh "$repo/scripts/install-deps.sh" --test

sh "$repo/scripts/install-packages.sh" libcgal-dev libpcl-dev libtbb-dev

mesh=""
if [ $# -gt 0 ]; then
  case "$1" in
    --*) ;;
    *[!0-9]*)
      if [ ! -f "$1" ]; then
        echo "run.sh: no mesh file \"$1\"" >&2
        exit 1
      fi
      mesh="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
      shift ;;
  esac
fi

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_PEERS=ON \
  -DVELMORA_BUILD_TESTS=OFF >&2
cmake --build "$build" --target velmora_peers -j "$(nproc)" >&2

commit="an unknown commit (not a git checkout)"
if [ "$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null)" = "$repo" ]; then
  commit=$(git -C "$repo" rev-parse --short HEAD)
  if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    commit="$commit with uncommitted changes"
  fi
fi

cd "$build"
echo "Velmora at $commit; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
export OMP_NUM_THREADS=1
if [ -n "$mesh" ]; then
  ./bench/peers/velmora_peers --mesh "$mesh" "$@"
else
  ./bench/peers/velmora_peers "$@"
fi
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
