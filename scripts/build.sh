#!/usr/bin/env bash
# Configures (once) and builds: everything into build/; with "sanitize" everything into
# build-sanitize/ with clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets;
# with "program" only what ./run.sh starts (the program and its folder's template), and with
# "program server" the content server as well, so that a first ./run.sh builds no test.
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
if [[ "${1:-}" == program ]]; then
    targets=(kolokord program_template)
    [[ "${2:-}" != server ]] || targets+=(kolokord-server)
    cmake --build build --target "${targets[@]}"
    exit
fi
cmake --build build
