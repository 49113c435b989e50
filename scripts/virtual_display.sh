#!/usr/bin/env bash
# Sourced: starts Xvfb and a tray host on a free display, and stops them when the calling script
# exits. Without a display number Xvfb picks a free one itself (-displayfd), so scripts started
# side by side never share one. KK_SCREEN sets the screen's size (1280x800x24 unless set).

# kk_wait_until TRIES COMMAND...: runs COMMAND every 50 ms until it succeeds, at most TRIES times.
kk_wait_until() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

kk_start_virtual_display() {
    local numberfile
    numberfile=$(mktemp)
    # -noreset: an X server resets when its last client leaves, and forgets what was set on it (a
    # test's RandR monitors were lost when its xrandr disconnected before the tray host had come).
    Xvfb ${1:+":$1"} -displayfd 3 -screen 0 "${KK_SCREEN:-1280x800x24}" -nolisten tcp -noreset \
        3>"$numberfile" >/dev/null 2>&1 &
    KK_XVFB_PID=$!
    kk_wait_until 100 test -s "$numberfile" || true
    export DISPLAY=":$(tr -dc 0-9 <"$numberfile")"
    rm -f "$numberfile"
    [[ $DISPLAY != ":" ]] || { echo "Xvfb did not start" >&2; return 1; }
    kk_wait_until 100 xdpyinfo || true
    trayer --edge top --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
    KK_TRAYER_PID=$!
    kk_start_session_bus
    trap 'kill $KK_TRAYER_PID $KK_XVFB_PID ${KK_DBUS_PID:-} 2>/dev/null || true' EXIT
}

# A session bus for the virtual desktop, as a real desktop has one. Without it every D-Bus client
# in the program (Qt's accessibility bridge, the tray) falls back to launching a bus by fork and
# exec from a process that already runs threads, and a child stuck before its exec leaves the GUI
# thread waiting for ever.
kk_start_session_bus() {
    [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || return 0
    command -v dbus-daemon >/dev/null || return 0
    local dir
    dir=$(mktemp -d)
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" >/dev/null 2>&1 &
    KK_DBUS_PID=$!
    kk_wait_until 100 test -S "$dir/bus" || true
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
}
