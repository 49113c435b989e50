#!/usr/bin/env bash
# Configures (once) and builds everything: into build/, or with "sanitize" into build-sanitize/
# with clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == sanitize ]]; then
    if [[ ! -f build-sanitize/build.ninja ]]; then
        CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DKK_SANITIZE=ON >/dev/null
    fi
    cmake --build build-sanitize
    exit
fi
if [[ ! -f build/build.ninja ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build
