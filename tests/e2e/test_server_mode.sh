#!/usr/bin/env bash
# The real program in server mode against the real content server on loopback: it downloads the
# list and the schemes, the strip runs the downloaded scheme, and once the server has stopped the
# bells go on with what was downloaded, also when the user asks for a refresh; the server comes
# back with a changed scheme, and the next attempt picks it up.
source "$(dirname "$0")/lib.sh"
e2e_setup

# The first lesson starts at the next minute but one, every day of the week, so that a bell
# falls due after the server is gone. One lesson of five minutes only: the day must not run past
# midnight.
now=$(date +%s)
first=$(date -d "@$(( (now / 60 + 2) * 60 ))" +%H:%M)
e2e_sample_server "$first" 7 1 5
content=$E2E_CONTENT
server=$E2E_SERVER_PID

e2e_start client
client=$E2E_LAST_PID
e2e_wait_for client 'status: Основное | ' 30
[[ -f "$E2E_PROGRAM/server/spisok.ini" && -f "$E2E_PROGRAM/server/Сокращенное.ini" ]] \
    || fail "the list and the schemes were not stored in server/"
iconv -f WINDOWS-1251 -t UTF-8 "$E2E_PROGRAM/server/spisok.ini" | grep -q '^Основное' \
    || fail "the stored list is not the server's"
grep -q 'GET /zvonok/%D0%9E\|GET /zvonok/Основное.ini 200' "$E2E_DIR/server.log" \
    || fail "the scheme was not fetched: $(cat "$E2E_DIR/server.log")"
grep -q 'e2e-secret' "$E2E_DIR/server.log" "$E2E_DIR/client.log" && fail "the password reached a log"

# The server goes away; the first lesson still begins on the downloaded scheme (unless the
# lesson would end after midnight, which no scheme can say).
kill "$server"
wait "$server" 2>/dev/null || true
if [[ "$first" > "23:53" || "$first" < "00:03" ]]; then
    echo "too close to midnight for a lesson: the bell after the server's end is not checked"
    exit 0
fi
e2e_wait_for client 'status: Основное | Идет 1 урок' 150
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
moved=$(date -d "@$(( (now / 60 + 2) * 60 - 60 ))" +%H:%M)
moved_end=$(date -d "@$(( (now / 60 + 2) * 60 - 60 + 5 * 60 ))" +%-H:%M)  # as the strip writes it: "8:05"
bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$content" "$moved" 7 1 5 >/dev/null
E2E_HANDSHAKE_PORT=$E2E_SERVER_PORT e2e_content_server "$content" "http_port = $E2E_HTTP_PORT"
e2e_wait_for client "status: Основное | Идет 1 урок до $moved_end" 30
grep -q "GET /zvonok/.* 200" "$E2E_DIR/server.log" || fail "the changed scheme was not fetched again"
kill -0 "$client" || fail "the client ended"
echo "ok"
