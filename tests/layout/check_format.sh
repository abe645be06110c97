#!/bin/sh
# Fails when a C++ file of the tree is not as clang-format writes it with the
# repository's .clang-format. Fuzz inputs and the include fixtures are data.
#   sh tests/layout/check_format.sh [repository root]
set -eu
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }

list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files '*.h' '*.cpp' '*.cxx'
  else
    find app io smoothing solver console tests bench data \
      -name '*.h' -o -name '*.cpp' -o -name '*.cxx'
  fi | grep -v -e '^tests/fuzz/corpus/' -e '^tests/fuzz/seeds/' -e '^tests/fuzz/regressions/' \
    -e '^tests/layout/upward/'
}

if list | xargs clang-format --dry-run --Werror 2>/tmp/velmora-format.$$; then
  rm -f /tmp/velmora-format.$$
  echo "every file is formatted"
  exit 0
fi
grep -E '(warning|error):' /tmp/velmora-format.$$ | sed -E 's/:[0-9]+:[0-9]+: (warning|error):.*//' | sort -u | head -20
echo "format them with: clang-format -i <file>..."
rm -f /tmp/velmora-format.$$
exit 1
