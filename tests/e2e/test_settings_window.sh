#!/usr/bin/env bash
# The settings window as a user reaches it: a double-click on the strip opens it; the colour and
# the placement change at once; the bell table copy pastes back as both clipboard forms; the
# strip's arrows step through the schemes; and it is all still so after a restart.
source "$(dirname "$0")/lib.sh"
e2e_setup
export XDG_CONFIG_HOME="$E2E_DIR/config"

cell() { sqlite3 "$E2E_PROGRAM/data.bcs" "SELECT $1 FROM Setting WHERE id = $2"; }
last_status() { grep '^status: ' "$E2E_DIR/$1.log" | tail -n 1; }
wait_last_status() {
    local deadline=$((SECONDS + 10))
    until [[ "$(last_status "$1")" == "status: $2 | "* ]]; do
        ((SECONDS > deadline)) && { tail -n 8 "$E2E_DIR/$1.log" >&2; fail "last status of $1 is '$(last_status "$1")', expected '$2'"; }
        sleep 0.1
    done
}
strip_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Время$' | head -n 1; }
wait_strip_at() {
    local deadline=$((SECONDS + 5)) strip geometry
    while :; do
        strip=$(strip_of "$1")
        geometry=$([[ -n "$strip" ]] && xdotool getwindowgeometry "$strip" || true)
        grep -q "Position: $2" <<<"$geometry" && return 0
        ((SECONDS > deadline)) && fail "strip not at $2: ${geometry:-not visible}"
        sleep 0.1
    done
}

e2e_start first
pid=$E2E_LAST_PID
e2e_wait_for first 'status: Основное расписание | '
e2e_wait_for first 'status window shown'
wait_strip_at "$pid" 489,760

# A double-click on the strip opens the settings; the strip steps aside meanwhile.
eval "$(xdotool getwindowgeometry --shell "$(strip_of "$pid")")"
xdotool mousemove $((X + 150)) $((Y + 20)) click --repeat 2 --delay 80 1
settings=$(xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Настройки' | head -n 1)
[[ -n "$settings" ]] || fail "the settings window did not open"
sleep 1.5
[[ -z "$(strip_of "$pid")" ]] || fail "the strip stays visible while the settings are open"

eval "$(xdotool getwindowgeometry --shell "$settings")"

# A right click on the second scheme (to reach its menu) shows it in the editor; «Сохранить» then
# writes that scheme's own times and never the first scheme's over it.
schemes=("$E2E_PROGRAM/local/Основное расписание.ini" "$E2E_PROGRAM/local/Сокращенные уроки.ini")
before=$(md5sum "${schemes[@]}" | awk '{print $1}')
xdotool mousemove $((X + 90)) $((Y + 111)) click 3
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool mousemove $((X + 464)) $((Y + 402)) click 1
e2e_wait_for first 'message 0: Данные сохранены'
after=$(md5sum "${schemes[@]}" | awk '{print $1}')
[[ "$after" == "$before" ]] || fail "saving after a right click changed the schemes: $(md5sum "${schemes[@]}")"
for b in $(xdotool search --onlyvisible --name '^Информация$' 2>/dev/null); do xdotool windowclose "$b" || true; done

# Black text, top, left; then the table copy. Places of the controls in the window's layout.
for at in "821 484" "31 605" "138 605" "311 79"; do
    read -r dx dy <<<"$at"
    xdotool mousemove $((X + dx)) $((Y + dy)) click 1
    sleep 0.3
done
[[ "$(cell set_1 8)" == 0 ]] || fail "colour cell is '$(cell set_1 8)'"
[[ "$(cell set_4 1)" == 22 ]] || fail "placement cell is '$(cell set_4 1)'"

# What a word processor or a browser would paste.
xclip -selection clipboard -o -t text/html >"$E2E_DIR/fragment.html" || fail "no text/html on the clipboard"
xclip -selection clipboard -o -t 'application/x-qt-windows-mime;value="HTML Format"' >"$E2E_DIR/record" \
    || fail "no HTML Format record on the clipboard"
python3 - "$E2E_DIR/fragment.html" "$E2E_DIR/record" <<'PY' || fail "clipboard content"
import sys
html = open(sys.argv[1], 'rb').read()
record = open(sys.argv[2], 'rb').read()
head = '<table border="1" style="border-collapse: collapse;"><tr><td>№</td><td>Начало</td>'.encode()
assert html.startswith(head), html[:120]
assert html.endswith(b'</td></tr></table>') and html.count(b'<tr>') == 11, html
header = b'Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:%06d\r\n' % (81 + len(html) + 2)
assert record == header + html + b'\r\n\0', record[:100]
PY

# Escape closes the window: the strip comes back where and as the settings now say.
xdotool key Escape
wait_strip_at "$pid" 0,0
wait_last_status first 'Основное расписание'

# The arrows (the dark pair now) step through the schemes and wrap.
eval "$(xdotool getwindowgeometry --shell "$(strip_of "$pid")")"
xdotool mousemove $((X + 295)) $((Y + 20)) click 1
wait_last_status first 'Сокращенные уроки'
xdotool mousemove $((X + 295)) $((Y + 20)) click 1
wait_last_status first 'Основное расписание'
xdotool mousemove $((X + 7)) $((Y + 20)) click 1
wait_last_status first 'Сокращенные уроки'

# Every change survives a restart.
kill "$pid"
wait "$pid" 2>/dev/null || true
e2e_start second
pid=$E2E_LAST_PID
e2e_wait_for second 'status window shown'
wait_strip_at "$pid" 0,0
wait_last_status second 'Основное расписание'
[[ "$(cell set_1 8)" == 0 && "$(cell set_4 1)" == 22 ]] || fail "settings lost on restart"
echo "ok"
