#!/usr/bin/env bash
# A Wayland session (Debian's weston, headless, with XWayland): the program starts as an X11
# client of XWayland, says so once in its trace, and the strip lies at its place and stays above
# a window opened after it. (weston's --debug lets the test take screenshots of the session.)
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || fail "weston is not installed"
e2e_setup

WAYLAND_RUNTIME="$E2E_DIR/wayland"
mkdir -m 700 "$WAYLAND_RUNTIME"
XDG_RUNTIME_DIR="$WAYLAND_RUNTIME" weston --backend=headless-backend.so --xwayland --socket=kk-wayland \
    --width=1280 --height=800 --idle-time=0 --use-pixman --debug >"$E2E_DIR/weston.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for weston 'xserver listening on display'
xwayland_display=$(grep -o 'xserver listening on display :[0-9]*' "$E2E_DIR/weston.log" | awk '{print $NF}')

# The program as a Wayland session starts it: its socket, its session type, its XWayland display,
# and no platform chosen.
(cd "$E2E_PROGRAM" && exec env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$WAYLAND_RUNTIME" WAYLAND_DISPLAY=kk-wayland \
    XDG_SESSION_TYPE=wayland DISPLAY="$xwayland_display" "$KOLOKORD_BIN") >"$E2E_DIR/wayland.log" 2>&1 &
pid=$!
E2E_PIDS+=("$pid")
e2e_wait_for wayland 'wayland session: running on XWayland'
e2e_wait_for wayland 'status window shown'
[[ $(grep -c 'wayland session' "$E2E_DIR/wayland.log") -eq 1 ]] || fail "the platform was told more than once"

export DISPLAY="$xwayland_display"
strip=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Время$' | head -n 1)
[[ -n "$strip" ]] || fail "no strip on XWayland"
for _ in $(seq 30); do
    eval "$(xdotool getwindowgeometry --shell "$strip")"
    [[ $Y -eq $((800 - HEIGHT)) && $X -eq $((640 - WIDTH / 2)) ]] && break
    sleep 0.1
done
[[ $Y -eq $((800 - HEIGHT)) && $X -eq $((640 - WIDTH / 2)) ]] || fail "the strip lies at $X,$Y"

# A window opened later over the whole screen: the strip stays above it. The screenshot's strip
# area shows the strip's text over the other window's white, not the white alone.
xmessage -geometry 1280x800+0+0 "another window" &
E2E_PIDS+=("$!")
sleep 3
shot() {
    (cd "$E2E_DIR" && rm -f wayland-screenshot-*.png &&
        XDG_RUNTIME_DIR="$WAYLAND_RUNTIME" WAYLAND_DISPLAY=kk-wayland timeout 10 weston-screenshooter >/dev/null) ||
        fail "no screenshot of the session"
    ls "$E2E_DIR"/wayland-screenshot-*.png
}
picture=$(shot)
[[ -n "${KK_SHOTS:-}" ]] && cp "$picture" "$KK_SHOTS/wayland_session.png"
# The other window is on screen where the strip is not, so the test looks at the right session.
[[ $(convert "$picture" -crop 200x100+100+400 +repage -format '%k' info:) -le 3 ]] || fail "the other window is not on screen"
colours=$(convert "$picture" -crop "$((WIDTH - 40))x$HEIGHT+$((X + 20))+$Y" +repage -format '%k' info:)
((colours > 10)) || fail "the strip is hidden under another window ($colours colours where its text should be)"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo ok
