#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest. With --sanitize it then
# builds everything again with clang under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the suite and the fuzz targets there. Any failure or sanitizer report fails the run.
# Other arguments go to ctest, e.g. ./test.sh -R e2e_test_tray runs one test.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
sanitize=0
args=()
for a in "$@"; do
    if [[ "$a" == --sanitize ]]; then sanitize=1; else args+=("$a"); fi
done
scripts/install_deps.sh
scripts/build.sh
# Each test runs once: a test that fails once is a fault to find. Tests run side by side, one a
# core; those that share something with the machine (see tests/CMakeLists.txt) run alone.
jobs=$(nproc)
(cd build && ctest --output-on-failure --timeout 600 -j "$jobs" ${args[@]+"${args[@]}"})
[[ $sanitize -eq 1 ]] || exit 0

scripts/build.sh sanitize
# The allocator's periodic release to the system is off: it is the only reason the allocator reads
# the clock while it holds its lock, and under libfaketime (the tests that step the clock) that
# read can allocate, which deadlocked programs before main.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:allocator_release_to_os_interval_ms=-1
# The leak suppressions that matched are printed, so the log shows which ones are still needed.
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The package test runs only in the ordinary build: the package is made from it.
(cd build-sanitize && ctest --output-on-failure --timeout 900 -j "$jobs" -E '^e2e_test_package$' ${args[@]+"${args[@]}"})
