#!/usr/bin/env bash
# The real program in server mode against the real content server: the tray menu opens today's
# timetable and today's canteen menu from the server; a day without files shows the empty state;
# with the server stopped the user is told "Сервер временно недоступен".
source "$(dirname "$0")/lib.sh"
e2e_setup

content="$E2E_DIR/content"
bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$content" >/dev/null
e2e_content_server "$content"
e2e_server_mode "$E2E_SERVER_PORT"

e2e_start client
client=$E2E_LAST_PID
e2e_wait_for client 'status: Основное | ' 30
e2e_wait_for client 'tray icon shown'

# tray_item N: picks the tray menu's Nth item by keyboard.
tray_item() {
    local keys=()
    for ((k = 0; k < $1; k++)); do keys+=(Down); done
    e2e_tray_menu "${keys[@]}" Return
}

today=$(date +%d.%m.%Y)
tray_item 2  # "Расписание уроков"
e2e_wait_for client "timetable shown $today: [1-9][0-9]* classes" 15
window=$(xdotool search --all --onlyvisible --pid "$client" --name '^Расписание' | head -n 1)
[[ -n "$window" ]] || fail "no timetable window on screen"
import -window root "$E2E_DIR/timetable.png"

xdotool key Escape 2>/dev/null || true
tray_item 3  # "Меню"
e2e_wait_for client "menu shown $today" 15

# A day the server has no files for: the empty state.
rm -f "$content"/raspisanie/*.ini2
tray_item 2
e2e_wait_for client "timetable empty $today" 15

# The server stopped: the user is told.
kill "$E2E_SERVER_PID"
wait "$E2E_SERVER_PID" 2>/dev/null || true
tray_item 2
e2e_wait_for client 'message 0: Сервер временно недоступен' 15
kill -0 "$client" || fail "the client ended"
echo ok
