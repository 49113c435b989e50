#!/usr/bin/env bash
# Installs what is missing, builds, prepares the program folder ./program and starts Колокорд in it.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

scripts/install_deps.sh
scripts/build.sh
scripts/prepare_program_folder.sh build/program-template program

if [[ -z "${DISPLAY:-}" ]]; then
    source scripts/virtual_display.sh
    kk_start_virtual_display 99
    echo "No display: Колокорд runs on the virtual display $DISPLAY."
    echo "Screenshot:  DISPLAY=$DISPLAY import -window root shot.png"
fi

cd program
"$root/build/kolokord"
