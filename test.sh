#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh
scripts/build.sh
cd build
# The media backend can, very rarely, deadlock while it loads a file (the program's watchdog
# restarts it then). A test caught by that gets one more run; a test that fails twice fails.
ctest --output-on-failure --timeout 600 --repeat until-pass:2 "$@"
