#!/usr/bin/env bash
# Sourced: starts Xvfb and a tray host on a free display, and stops them when the calling script
# exits. Without a display number Xvfb picks a free one itself (-displayfd), so scripts started
# side by side never share one.
kk_start_virtual_display() {
    local numberfile
    numberfile=$(mktemp)
    Xvfb ${1:+":$1"} -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
    KK_XVFB_PID=$!
    for _ in $(seq 100); do
        [[ -s $numberfile ]] && break
        sleep 0.05
    done
    export DISPLAY=":$(tr -dc 0-9 <"$numberfile")"
    rm -f "$numberfile"
    [[ $DISPLAY != ":" ]] || { echo "Xvfb did not start" >&2; return 1; }
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    trayer --edge top --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
    KK_TRAYER_PID=$!
    trap 'kill $KK_TRAYER_PID $KK_XVFB_PID 2>/dev/null || true' EXIT
}
