#!/usr/bin/env bash
# Installs what is missing, builds, prepares the program folder ./program and starts Колокорд in it.
# With --server, the program runs in server mode against the content server on loopback.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

scripts/install_deps.sh
# Only what runs is built: the program, its folder's template and, for --server, the content
# server. ./test.sh builds the rest.
if [[ "${1:-}" == "--server" ]]; then scripts/build.sh program server; else scripts/build.sh program; fi
scripts/prepare_program_folder.sh build/program-template program

# One copy runs per user session: a second start only says so in its message window and ends
# when that is closed.
lock="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}/Za_Varuv_Ovoruz.lock"
running=$(head -n 1 "$lock" 2>/dev/null || true)
[[ "$running" =~ ^[0-9]+$ ]] && kill -0 "$running" 2>/dev/null || running=""

if [[ -z "${DISPLAY:-}" ]]; then
    # A display of our own: Xvfb picks a number no one holds. The one an earlier ./run.sh started
    # is used again while it runs, so that a second start shows its message beside the first copy.
    remembered=build/run-display
    read -r number xvfb_pid <"$remembered" 2>/dev/null || true
    if [[ -n "${number:-}" && -n "${xvfb_pid:-}" && "$(cat "/proc/$xvfb_pid/comm" 2>/dev/null)" == Xvfb ]] &&
        xdpyinfo -display ":$number" >/dev/null 2>&1; then
        export DISPLAY=":$number"
    else
        source scripts/virtual_display.sh
        kk_start_virtual_display
        echo "${DISPLAY#:} $KK_XVFB_PID" >"$remembered"
    fi
    [[ -n "$running" ]] || echo "No display: Колокорд runs on the virtual display $DISPLAY, started for it."
    echo "Screenshot:  DISPLAY=$DISPLAY import -window root shot.png"
fi
if [[ -n "$running" ]]; then
    echo "Колокорд is already running (process $running): this start only shows «Программа уже запущена»" \
         "on the display $DISPLAY and ends when that message is closed."
fi

if [[ "${1:-}" == "--server" ]]; then
    source content-server/run_server_mode.sh program
fi

cd program
status=0
"$root/build/kolokord" || status=$?
if [[ $status -eq 1 && -n "$running" ]]; then
    echo "Колокорд was already running; this copy ended."
    exit 0
fi
exit "$status"
