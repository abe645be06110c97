#!/bin/sh
# Fails when a product file includes a header upward or sideways. Each folder
# may include its own headers and those of the folders beneath it:
#   app -> io, smoothing, console;  io -> console;
#   smoothing -> solver, console;   solver -> console;  console -> nothing.
# Product headers are named with their folder ("smoothing/passes.h"); a quoted
# include without a folder must be a VTK header.
#   sh tests/layout/check_includes.sh [repository root]
set -eu
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

allowed() {
  case "$1" in
    app) echo "app io smoothing console" ;;
    io) echo "io console" ;;
    smoothing) echo "smoothing solver console" ;;
    solver) echo "solver console" ;;
    console) echo "console" ;;
  esac
}

status=0
for folder in app io smoothing solver console; do
  [ -d "$folder" ] || continue
  ok=$(allowed "$folder")
  for file in $(find "$folder" -name '*.h' -o -name '*.cpp' -o -name '*.cxx' | sort); do
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
      sed 's/^\([0-9]*\):.*"\(.*\)".*/\1 \2/' > /tmp/velmora-includes.$$ || true
    while read -r line header; do
      case "$header" in
        */*)
          target=${header%%/*}
          case " $ok " in
            *" $target "*) ;;
            *)
              echo "$file:$line: includes \"$header\": $folder may include only $ok"
              status=1
              ;;
          esac
          ;;
        vtk*) ;;
        *)
          echo "$file:$line: includes \"$header\" without its folder"
          status=1
          ;;
      esac
    done < /tmp/velmora-includes.$$
  done
done
rm -f /tmp/velmora-includes.$$
[ $status -eq 0 ] && echo "includes go down only"
exit $status
