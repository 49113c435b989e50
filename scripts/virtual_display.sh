#!/usr/bin/env bash
# Sourced: starts Xvfb and a tray host on a free display when there is no display, and
# stops them when the calling script exits.
kk_start_virtual_display() {
    local n=${1:-99}
    while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    KK_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    trayer --edge top --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
    KK_TRAYER_PID=$!
    trap 'kill $KK_TRAYER_PID $KK_XVFB_PID 2>/dev/null || true' EXIT
}
