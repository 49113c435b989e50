#!/usr/bin/env bash
# The real program under Xvfb with a tray host: the icon sits in the tray, its menu opens with a
# right click and "Выход" ends the program with status 0; a tray host that starts late still gets
# the icon; without any tray the user is told once, and where the menu is, and the strip's context
# menu offers the commands.
source "$(dirname "$0")/lib.sh"
e2e_setup

# panel_at CONDITION: waits (at most 5 s) until the side panel's geometry ($X, $Y, $WIDTH) meets
# the arithmetic CONDITION.
panel_at() {
    local _
    for _ in $(seq 100); do
        eval "$(xdotool getwindowgeometry --shell "$panel")"
        (($1)) && return 0
        sleep 0.05
    done
    return 1
}

# choose_last_item X Y: right-clicks at X,Y and picks the menu's last item, "Выход", by keyboard.
choose_last_item() {
    xdotool mousemove "$1" "$2" click 3
    sleep 0.7
    xdotool key Up Return
}

# In the sanitizer build this is where LeakSanitizer checks the real program: the program ends
# by its own «Выход», and a leak turns the exit status non-zero.
wait_exit() {
    local pid=$1 status=0
    timeout 10 tail --pid="$pid" -f /dev/null || fail "the program did not end"
    wait "$pid" || status=$?
    [[ $status -eq 0 ]] || fail "exit status $status, expected 0"
}

# 1. With the tray host running: the icon, its menu, "Выход".
e2e_start with_tray
pid=$E2E_LAST_PID
e2e_wait_for with_tray 'tray icon shown'
e2e_wait_for with_tray 'status window shown'
for _ in $(seq 50); do icon=$(e2e_tray_icon); [[ -n "$icon" ]] && break; sleep 0.1; done
[[ -n "$icon" ]] || fail "no icon in the tray"
eval "$(xdotool getwindowgeometry --shell "$icon")"
choose_last_item $((X + 11)) $((Y + 11))
wait_exit "$pid"

# The side panel, switched on in the settings: its 8-pixel strip at the left edge, half-way down
# (800 / 2 - 170); the pointer on it slides the buttons out, and they slide back after a second.
sqlite3 "$E2E_PROGRAM/data.bcs" "UPDATE Setting SET set_1 = '1' WHERE id = 9"
e2e_start side_panel
pid=$E2E_LAST_PID
e2e_wait_for side_panel 'status window shown'
panel=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Информационная панель$' | head -n 1)
[[ -n "$panel" ]] || fail "no side panel"
eval "$(xdotool getwindowgeometry --shell "$panel")"
[[ "$X,$Y,$WIDTH,$HEIGHT" == "-97,230,105,300" ]] || fail "side panel at $X,$Y size ${WIDTH}x$HEIGHT"
xdotool mousemove 3 300
panel_at 'WIDTH == 202' || fail "the side panel did not slide out: width $WIDTH"
xdotool mousemove 640 300
panel_at 'WIDTH == 105 && X == -97' || fail "the side panel did not slide back: $X width $WIDTH"
kill "$pid"
wait "$pid" 2>/dev/null || true
sqlite3 "$E2E_PROGRAM/data.bcs" "UPDATE Setting SET set_1 = '0' WHERE id = 9"

# 2. The tray host starts after the program has looked for it three times: the icon still comes.
kill "$KK_TRAYER_PID"
wait "$KK_TRAYER_PID" 2>/dev/null || true
e2e_start late_tray
pid=$E2E_LAST_PID
e2e_wait_for late_tray 'status window shown'
e2e_wait_for late_tray 'no tray for 3 s'
grep -q 'tray icon shown' "$E2E_DIR/late_tray.log" && fail "an icon without a tray host"
trayer --edge top --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
KK_TRAYER_PID=$!
e2e_wait_for late_tray 'tray icon shown' 10
for _ in $(seq 50); do icon=$(e2e_tray_icon); [[ -n "$icon" ]] && break; sleep 0.1; done
[[ -n "$icon" ]] || fail "the late tray did not get the icon"
grep -q 'нет области уведомлений' "$E2E_DIR/late_tray.log" && fail "told of a missing tray that came"
kill "$pid"
wait "$pid" 2>/dev/null || true

# 3. No tray at all: one message, and the strip's context menu ends the program. The grace before
# the message is shortened from 20 s to 2; the program looks for the tray twice more after it.
kill "$KK_TRAYER_PID"
wait "$KK_TRAYER_PID" 2>/dev/null || true
KOLOKORD_NO_TRAY_GRACE_SECONDS=2 e2e_start no_tray
pid=$E2E_LAST_PID
e2e_wait_for no_tray 'status window shown'
e2e_wait_for no_tray 'no tray for 4 s'
[[ $(grep -c 'нет области уведомлений' "$E2E_DIR/no_tray.log") -eq 1 ]] || fail "the missing tray was told $(grep -c 'нет области уведомлений' "$E2E_DIR/no_tray.log") times"
[[ $(grep -n -m1 'нет области уведомлений' "$E2E_DIR/no_tray.log" | cut -d: -f1) -gt \
   $(grep -n -m1 'no tray for 2 s' "$E2E_DIR/no_tray.log" | cut -d: -f1) ]] || fail "told of a missing tray before the grace"
grep -q 'Меню Колокорда открывается щелчком правой кнопки мыши по информации на панели задач (внизу экрана)' "$E2E_DIR/no_tray.log" ||
    fail "the message does not say where the menu is"
box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Информация$' | head -n 1)
[[ -n "$box" ]] && xdotool windowclose "$box" 2>/dev/null || true
strip=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Время$' | head -n 1)
[[ -n "$strip" ]] || fail "no strip"
eval "$(xdotool getwindowgeometry --shell "$strip")"
choose_last_item $((X + 151)) $((Y + 20))
wait_exit "$pid"
echo ok
