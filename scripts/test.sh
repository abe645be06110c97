#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite: every test
# of the release build (the memcheck run included), then the unit and headless
# end-to-end tests again under AddressSanitizer and UBSan, then a bounded fuzz
# run of the model-file road. ctest labels: display (needs an X server),
# memcheck (valgrind, slow), fuzz (the libFuzzer run).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test
sh scripts/build.sh -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=ON
cd build
ctest --output-on-failure -j "$(nproc)"
cd ..

# Sanitizer findings abort the test that hit them; the suppressions list only
# what VTK itself does (see the comments in each file).
supp="$(pwd)/tests/sanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$(nproc)" >/dev/null
(cd build-asan && ctest --output-on-failure -j "$(nproc)" -LE 'display|memcheck|fuzz')

CC=clang CXX=clang++ cmake -S tests/fuzz/standalone -B build-fuzz \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target model_file_fuzzer vtp_file_fuzzer \
  ply_file_fuzzer stl_file_fuzzer obj_file_fuzzer >/dev/null
(cd build-fuzz && ctest --output-on-failure -L fuzz)
