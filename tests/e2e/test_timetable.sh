#!/usr/bin/env bash
# The real program in server mode against the real content server: the tray menu opens today's
# timetable and today's canteen menu from the server; a day without files shows the empty state;
# with the server stopped the user is told "Сервер временно недоступен".
source "$(dirname "$0")/lib.sh"
e2e_setup

server_bin="$(dirname "$KOLOKORD_BIN")/content-server/kolokord-server"
[[ -x "$server_bin" ]] || fail "no content server at $server_bin"
content="$E2E_DIR/content"
bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$content" >/dev/null
cat >"$E2E_DIR/server.conf" <<CONF
listen = 127.0.0.1
handshake_port = auto
http_port = auto
user = kolokord
password = e2e-secret
content = $content
CONF
"$server_bin" "$E2E_DIR/server.conf" >"$E2E_DIR/server_out.log" 2>"$E2E_DIR/server.log" &
server=$!
E2E_PIDS+=("$server")
e2e_wait_for server_out 'handshake port'
port=$(grep -o 'handshake port [0-9]*' "$E2E_DIR/server_out.log" | awk '{print $3}')

cp "$E2E_PROGRAM/data.000" "$E2E_PROGRAM/data.bcs"
sqlite3 "$E2E_PROGRAM/data.bcs" \
    "UPDATE Setting SET set_1 = '127.0.0.1' WHERE id = 3;
     UPDATE Setting SET set_1 = '$port' WHERE id = 4;
     UPDATE Setting SET set_1 = '0' WHERE id = 7;"

e2e_start client
client=$E2E_LAST_PID
e2e_wait_for client 'status: Основное | ' 30
e2e_wait_for client 'tray icon shown'
for b in $(xdotool search --onlyvisible --name '^Информация$' 2>/dev/null); do xdotool windowclose "$b" || true; done

# tray_item N: opens the tray menu and picks its Nth item by keyboard.
tray_item() {
    local w icon=
    for w in $(xdotool search --name '' 2>/dev/null); do
        if [[ $(xdotool getwindowname "$w" 2>/dev/null) == 'Колокорд' &&
              $(xdotool getwindowgeometry "$w" 2>/dev/null) == *"Geometry: 22x22"* ]]; then
            icon=$w
        fi
    done
    [[ -n "$icon" ]] || fail "no tray icon"
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + 11)) $((Y + 11)) click 3
    sleep 0.7
    for ((k = 0; k < $1; k++)); do xdotool key Down; done
    xdotool key Return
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
kill "$server"
wait "$server" 2>/dev/null || true
tray_item 2
e2e_wait_for client 'message 0: Сервер временно недоступен' 15
kill -0 "$client" || fail "the client ended"
echo ok
