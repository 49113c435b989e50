#!/usr/bin/env bash
# A content server that answers every request slowly does not stop the strip: while the list and
# the schemes are downloaded again («Обновить» in the tray), the countdown to the first lesson
# goes on changing every second. The server paces each answer over about two seconds; the three
# of a refresh take some five. The clock steps (libfaketime) to the last minute before a lesson,
# where the countdown counts seconds.
source "$(dirname "$0")/lib.sh"
e2e_setup

clock="$E2E_DIR/clock"
today=$(date +%F)
set_clock() { echo "@$today $1" >"$clock"; }

# Two lessons of five minutes every day from 8:30.
content="$E2E_DIR/content"
bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$content" 08:30 7 2 5 >/dev/null
python3 "$KK_SOURCE_DIR/tests/e2e/support/slow_content_server.py" "$content" "$E2E_DIR/slow" \
    "$E2E_DIR/served.log" 120 >"$E2E_DIR/server_out.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for server_out 'http port'
e2e_server_mode "$(grep -o 'handshake port [0-9]*' "$E2E_DIR/server_out.log" | awk '{print $3}')"

# The program's trace, each line stamped with the monotonic time it was written.
set_clock 08:20:00
(cd "$E2E_PROGRAM" && e2e_faketime "$KOLOKORD_BIN") 2>&1 | python3 -u "$KK_SOURCE_DIR/tests/e2e/support/stamp_lines.py" >"$E2E_DIR/client.log" &
E2E_PIDS+=("$!")
e2e_wait_for client 'status: Основное | Уроки начнутся через 10 мин.' 30
e2e_wait_for client 'tray icon shown'

set_clock 08:29:20
e2e_wait_for client 'status: Основное | Уроки начнутся через [0-9]* с\.' 10
touch "$E2E_DIR/slow"
e2e_tray_menu Down Right Down Return
e2e_wait_for served "GET /zvonok/spisok.ini slow" 20
# The list and the two schemes it names, all slow (an answer the client gave up on counts too).
deadline=$((SECONDS + 30))
until (($(grep -c ' slow ' "$E2E_DIR/served.log") >= 3)); do
    ((SECONDS > deadline)) && fail "the refresh did not ask for the schemes: $(cat "$E2E_DIR/served.log")"
    sleep 0.2
done
rm "$E2E_DIR/slow"

# From the first slow request to the last slow answer: the strip's text changed every second.
read -r from to < <(awk '/ slow / { if (!f || $4 < f) f = $4; if ($5 > t) t = $5 } END { print f, t }' "$E2E_DIR/served.log")
gaps=$(awk -v from="$from" -v to="$to" '
    $2 == "status:" && $1 >= from - 1.5 && $1 <= to + 1.5 {
        if (last && $1 - last > worst) worst = $1 - last
        last = $1; n++
    }
    END { printf "%d %.3f\n", n, worst }' "$E2E_DIR/client.log")
read -r changes worst <<<"$gaps"
echo "refresh from $from to $to: $changes status changes, longest pause ${worst} s"
awk -v to="$to" -v from="$from" 'BEGIN { exit !(to - from >= 3.5) }' \
    || fail "the refresh was not slow enough to tell: $(cat "$E2E_DIR/served.log")"
# A second's tick, with room for a loaded machine; a refresh that held the GUI thread stands still
# for all of its five seconds.
awk -v w="$worst" 'BEGIN { exit !(w <= 2.5) }' \
    || fail "the strip stood still for ${worst} s during the refresh: $(grep 'status:' "$E2E_DIR/client.log" | tail -n 20)"
grep -q 'Ожидание подключения\|Список звонков отсутствует' "$E2E_DIR/client.log" \
    && fail "the slow refresh lost the schemes"
echo ok
