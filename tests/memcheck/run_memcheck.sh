#!/bin/sh
# A whole headless run of velmora under valgrind's memcheck, in a folder of
# its own: fails on any invalid read or write, use of uninitialised memory,
# or block definitely lost, and when the run itself fails or writes nothing.
# Usage: run_memcheck.sh <velmora> <model> <N> <iterations>
set -eu
velmora=$1 model=$2 n=$3 iterations=$4
model=$(cd "$(dirname "$model")" && pwd)/$(basename "$model")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
env -u DISPLAY valgrind --quiet --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  "$velmora" "$model" "$n" "$iterations" >stdout.txt 2>stderr.txt || status=$?
cat stderr.txt >&2
if [ "$status" -ne 0 ]; then
  echo "memcheck run failed with exit code $status (99: memcheck found errors)" >&2
  exit 1
fi
grep -q "^RMS error: " stdout.txt || { echo "the run printed no RMS line" >&2; exit 1; }
[ -s smoothed_shape.vtk ] || { echo "the run wrote no smoothed_shape.vtk" >&2; exit 1; }
