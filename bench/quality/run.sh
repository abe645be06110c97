#!/bin/sh
# Smooths every model of a folder at N = 10, 20, 40 over 1 and 3 passes, as
# the program does now ("placed") and in the model's own coordinates as it did
# before models were placed ("where-it-lies"), and prints one line per run
# (columns in smoothing_quality.cpp), several runs side by side.
#
#   sh bench/quality/run.sh <folder of .vtk models> [parallel runs, default 8]
#
# Needs a release build in build/ (or $VELMORA_BUILD_DIR). The models in
# their original coordinates reaching 150 from the origin take minutes each
# at N = 40 where they lie.
set -eu

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMORA_BUILD_DIR:-$repo/build}
folder=${1:?usage: run.sh <folder of .vtk models> [parallel runs]}
parallel=${2:-8}

for model in "$folder"/*.vtk; do
  for n in 40 20 10; do
    for passes in 3 1; do
      for how in where-it-lies placed; do
        echo "$model $n $passes $how"
      done
    done
  done
done | xargs -P "$parallel" -L 1 "$build/bench/quality/smoothing_quality" | sort -k1,1 -k2,2n -k3,3n -k4,4
