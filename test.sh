#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh
scripts/build.sh
cd build
# Each test runs once: a test that fails once is a fault to find.
ctest --output-on-failure --timeout 600 "$@"
