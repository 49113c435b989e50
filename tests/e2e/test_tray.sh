#!/usr/bin/env bash
# The real program under Xvfb with a tray host: the icon sits in the tray, its menu opens with a
# right click and "Выход" ends the program with status 0; a tray host that starts late still gets
# the icon; without any tray the user is told once, and where the menu is, and the strip's context
# menu offers the commands.
source "$(dirname "$0")/lib.sh"
e2e_setup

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
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$panel")"
[[ $WIDTH -eq 202 ]] || fail "the side panel did not slide out: width $WIDTH"
xdotool mousemove 640 300
sleep 2
eval "$(xdotool getwindowgeometry --shell "$panel")"
[[ $WIDTH -eq 105 && $X -eq -97 ]] || fail "the side panel did not slide back: $X width $WIDTH"
kill "$pid"
wait "$pid" 2>/dev/null || true
sqlite3 "$E2E_PROGRAM/data.bcs" "UPDATE Setting SET set_1 = '0' WHERE id = 9"

# 2. The tray host starts ten seconds after the program: the icon still comes.
kill "$KK_TRAYER_PID"
wait "$KK_TRAYER_PID" 2>/dev/null || true
e2e_start late_tray
pid=$E2E_LAST_PID
e2e_wait_for late_tray 'status window shown'
sleep 10
grep -q 'tray icon shown' "$E2E_DIR/late_tray.log" && fail "an icon without a tray host"
trayer --edge top --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
KK_TRAYER_PID=$!
e2e_wait_for late_tray 'tray icon shown' 10
for _ in $(seq 50); do icon=$(e2e_tray_icon); [[ -n "$icon" ]] && break; sleep 0.1; done
[[ -n "$icon" ]] || fail "the late tray did not get the icon"
grep -q 'нет области уведомлений' "$E2E_DIR/late_tray.log" && fail "told of a missing tray that came"
kill "$pid"
wait "$pid" 2>/dev/null || true

# 3. No tray at all: one message, and the strip's context menu ends the program.
kill "$KK_TRAYER_PID"
wait "$KK_TRAYER_PID" 2>/dev/null || true
e2e_start no_tray
pid=$E2E_LAST_PID
e2e_wait_for no_tray 'status window shown'
e2e_wait_for no_tray 'message 0: .*нет области уведомлений' 40
[[ $(grep -c 'нет области уведомлений' "$E2E_DIR/no_tray.log") -eq 1 ]] || fail "the missing tray was told more than once"
grep -q 'Меню Колокорда открывается щелчком правой кнопки мыши по строке состояния (внизу экрана)' "$E2E_DIR/no_tray.log" ||
    fail "the message does not say where the menu is"
box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Информация$' | head -n 1)
[[ -n "$box" ]] && xdotool windowclose "$box" 2>/dev/null || true
strip=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Время$' | head -n 1)
[[ -n "$strip" ]] || fail "no strip"
eval "$(xdotool getwindowgeometry --shell "$strip")"
choose_last_item $((X + 151)) $((Y + 20))
wait_exit "$pid"
echo ok
