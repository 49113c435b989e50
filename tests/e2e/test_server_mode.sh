#!/usr/bin/env bash
# The real program in server mode against the real content server on loopback: it downloads the
# list and the schemes, the strip runs the downloaded scheme, and once the server has stopped the
# bells go on with what was downloaded, also when the user asks for a refresh; the server comes
# back with a changed scheme, and the next attempt picks it up. The client reports to the server's
# status page after the download. The clock steps (libfaketime), so
# that the first lesson is seconds away once the server is gone.
source "$(dirname "$0")/lib.sh"
e2e_setup

# One lesson of five minutes at 8:30 every day of the week.
e2e_sample_server 08:30 7 1 5
content=$E2E_CONTENT
server=$E2E_SERVER_PID

# Monday, ten minutes before the lesson: time enough for a slow start (the sanitizer build).
e2e_start_downloading client "2026-12-14 08:20:00"
client=$E2E_LAST_PID
iconv -f WINDOWS-1251 -t UTF-8 "$E2E_PROGRAM/server/spisok.ini" | grep -q '^Основное' \
    || fail "the stored list is not the server's"
grep -q 'GET /zvonok/%D0%9E\|GET /zvonok/Основное.ini 200' "$E2E_DIR/server.log" \
    || fail "the scheme was not fetched: $(cat "$E2E_DIR/server.log")"
grep -q 'e2e-secret' "$E2E_DIR/server.log" "$E2E_DIR/client.log" && fail "the password reached a log"
# After the download the client reports to the district's status page, which then lists it.
e2e_wait_for server 'GET /report' 15
curl -sf -u kolokord:e2e-secret "http://127.0.0.1:$E2E_HTTP_PORT/status" | grep -qF "$(hostname)" \
    || fail "the status page does not list this computer"

# The server goes away; the clock steps to just before the lesson, and it still begins on the
# downloaded scheme.
kill "$server"
wait "$server" 2>/dev/null || true
e2e_set_clock "2026-12-14 08:29:57"
e2e_wait_for client '^ring begin' 15
e2e_wait_for client 'status: Основное | Идет 1 урок до 8:35' 5
grep -q 'Ожидание подключения' "$E2E_DIR/client.log" && fail "the client gave up its schemes"
kill -0 "$client" || fail "the client ended"

# The user asks for the schemes again while the server is away ("Звонки" > "Обновить" in the
# tray): the downloaded copy goes on ringing, the user is told so, and the client tries again
# every ten seconds.
e2e_wait_for client 'tray icon shown'
e2e_tray_menu Down Right Down Return
e2e_wait_for client 'message 0: Сервер не отвечает: звонки идут по копии расписания от ' 15
grep -q 'Ожидание подключения\|Список звонков пуст' "$E2E_DIR/client.log" && fail "the refresh emptied the list"

# Meanwhile the school moved the first lesson a minute earlier; the server starts again on its
# old ports, and the next attempt downloads the changed scheme and runs it.
bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$content" 08:29 7 1 5 >/dev/null
E2E_HANDSHAKE_PORT=$E2E_SERVER_PORT e2e_content_server "$content" "http_port = $E2E_HTTP_PORT"
e2e_wait_for client "status: Основное | Идет 1 урок до 8:34" 30
grep -q "GET /zvonok/.* 200" "$E2E_DIR/server.log" || fail "the changed scheme was not fetched again"
kill -0 "$client" || fail "the client ended"
echo "ok"
