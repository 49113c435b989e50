#!/usr/bin/env bash
# Two monitors side by side on one wide X screen (RandR monitors, as a multi-head desktop has
# them): the strip and the side panel lie on the primary monitor, and move with it when another
# monitor becomes the primary or the monitors change; at twice the scale they are twice as large.
source "$(dirname "$0")/lib.sh"
KK_SCREEN=2560x800x24 e2e_setup
command -v xrandr >/dev/null || fail "xrandr is not installed"

# monitors PRIMARY: the left and right halves as two monitors, PRIMARY (left or right) the primary.
monitors() {
    xrandr --delmonitor left >/dev/null 2>&1 || true
    xrandr --delmonitor right >/dev/null 2>&1 || true
    local l=left r=right
    [[ $1 == left ]] && l='*left' || r='*right'
    xrandr --setmonitor "$l" 1280/338x800/211+0+0 none
    xrandr --setmonitor "$r" 1280/338x800/211+1280+0 none
}

# geometry_is WINDOW X Y: waits up to 3 s for the window's top-left corner to be at X,Y.
geometry_is() {
    local w=$1 want="$2,$3"
    for _ in $(seq 30); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [[ "$X,$Y" == "$want" ]] && return 0
        sleep 0.1
    done
    echo "window at $X,$Y, expected $want" >&2
    return 1
}

monitors left
xrandr --listmonitors
# The side panel on.
cp "$E2E_PROGRAM/data.000" "$E2E_PROGRAM/data.bcs"
sqlite3 "$E2E_PROGRAM/data.bcs" "UPDATE Setting SET set_1 = '1' WHERE id = 9"
e2e_start two
pid=$E2E_LAST_PID
e2e_wait_for two 'status window shown'
strip=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Время$' | head -n 1)
panel=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Информационная панель$' | head -n 1)
[[ -n "$strip" && -n "$panel" ]] || fail "no strip or no side panel"
eval "$(xdotool getwindowgeometry --shell "$strip")"
strip_width=$WIDTH
# Centred at the bottom of the left monitor, not of the whole wide screen.
geometry_is "$strip" $((640 - strip_width / 2)) 760 || fail "the strip is not on the primary monitor"
geometry_is "$panel" -97 230 || fail "the side panel is not on the primary monitor"
[[ -n "${KK_SHOTS:-}" ]] && import -window root "$KK_SHOTS/two_monitors_left.png"

# The right monitor becomes the primary: both follow it.
monitors right
geometry_is "$strip" $((1280 + 640 - strip_width / 2)) 760 || fail "the strip did not follow the primary"
geometry_is "$panel" $((1280 - 97)) 230 || fail "the side panel did not follow the primary"
# Its hidden part does not show on the left monitor: there the root window's colour only.
sleep 0.5
colours=$(import -window root -crop 97x300+1183+230 +repage -format '%k' info:)
[[ $colours -eq 1 ]] || fail "the hidden part of the side panel shows on the left monitor ($colours colours)"
[[ -n "${KK_SHOTS:-}" ]] && import -window root "$KK_SHOTS/two_monitors_right.png"

# One monitor left, the whole screen.
xrandr --delmonitor left
xrandr --delmonitor right
geometry_is "$strip" $((1280 - strip_width / 2)) 760 || fail "the strip did not come back to the one screen"
kill "$pid"
wait "$pid" 2>/dev/null || true

# At twice the scale (a HiDPI desktop) the strip and the side panel are twice as large, in the
# same places of the primary monitor.
monitors left
(cd "$E2E_PROGRAM" && QT_SCALE_FACTOR=2 exec "$KOLOKORD_BIN") >"$E2E_DIR/scaled.log" 2>&1 &
scaled=$!
E2E_PIDS+=("$scaled")
e2e_wait_for scaled 'status window shown'
strip2=$(xdotool search --all --onlyvisible --pid "$scaled" --name '^Время$' | head -n 1)
panel2=$(xdotool search --all --onlyvisible --pid "$scaled" --name '^Информационная панель$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$strip2")"
((WIDTH >= 604 && HEIGHT == 80)) || fail "the strip at scale 2 is ${WIDTH}x$HEIGHT"
geometry_is "$strip2" $((640 - WIDTH / 2)) 720 || fail "the scaled strip is not on the primary monitor"
eval "$(xdotool getwindowgeometry --shell "$panel2")"
[[ "$WIDTH,$HEIGHT" == "210,600" ]] || fail "the side panel at scale 2 is ${WIDTH}x$HEIGHT"
geometry_is "$panel2" -194 $((800 / 2 - 340)) || fail "the scaled side panel is not on the primary monitor"
[[ -n "${KK_SHOTS:-}" ]] && import -window root "$KK_SHOTS/two_monitors_scale2.png"
kill "$scaled"
wait "$scaled" 2>/dev/null || true
echo ok
