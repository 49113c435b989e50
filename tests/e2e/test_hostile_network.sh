#!/usr/bin/env bash
# A school's client keeps ringing while the content server is under attack: forty slow request
# heads, header floods, handshake connections that linger and handshake replies never read, from
# several machines and from the client's own. A client started twenty seconds before the first
# bell downloads its schemes and rings the bell; a refresh asked for in the middle of the attack
# keeps the schemes; the next boundary rings too. The clock steps (libfaketime); the attack runs
# on loopback for a bounded time.
source "$(dirname "$0")/lib.sh"
e2e_setup

today=$(date +%F)
set_clock() { e2e_set_clock "$today $1"; }
rings() { grep -c "^ring $1" "$E2E_DIR/client.log" || true; }

# Two lessons of five minutes every day: 8:30-8:35, a break, 8:45-8:50.
e2e_sample_server 08:30 7 2 5

python3 "$KK_SOURCE_DIR/tests/e2e/support/hostile_clients.py" "$E2E_SERVER_PORT" "$E2E_HTTP_PORT" 60 \
    >"$E2E_DIR/attack.log" 2>&1 &
E2E_PIDS+=("$!")
attack=$!
sleep 5  # the attack holds all it can before the client comes

set_clock 08:29:40
e2e_start_stepped client
client=$E2E_LAST_PID
e2e_wait_for client 'status: Основное | Уроки начнутся' 15
e2e_wait_for client '^ring begin' 30
e2e_wait_for client 'status: Основное | Идет 1 урок до 8:35'
grep -q 'Список звонков отсутствует\|Ожидание подключения' "$E2E_DIR/client.log" \
    && fail "the client lost its schemes under the attack: $(grep '^status' "$E2E_DIR/client.log" | tail -n 3)"

# «Обновить» in the middle of the attack: the schemes are downloaded again and the lesson goes on.
e2e_wait_for client 'tray icon shown'
fetched=$(grep -c 'GET /zvonok/spisok.ini' "$E2E_DIR/server.log" || true)
e2e_tray_menu Down Right Down Return
deadline=$((SECONDS + 15))
until (( $(grep -c 'GET /zvonok/spisok.ini' "$E2E_DIR/server.log" || true) > fetched )); do
    ((SECONDS > deadline)) && fail "the refresh did not reach the server under the attack"
    sleep 0.2
done
set_clock 08:34:55
e2e_wait_for client '^ring break' 15
e2e_wait_for client 'status: Основное | Перемена'
grep -q 'Список звонков отсутствует\|Ожидание подключения' "$E2E_DIR/client.log" \
    && fail "the refresh under the attack lost the schemes"
[[ $(rings begin) -eq 1 && $(rings break) -eq 1 ]] || fail "rings: $(grep '^ring' "$E2E_DIR/client.log" | tr '\n' ' ')"
kill -0 "$client" || fail "the client ended"
kill -0 "$E2E_SERVER_PID" || fail "the content server ended under the attack"

kill -0 "$attack" || fail "the attack ended before the test did: $(cat "$E2E_DIR/attack.log")"
kill -USR1 "$attack"
wait "$attack" || fail "the attack did not run: $(cat "$E2E_DIR/attack.log")"
cat "$E2E_DIR/attack.log"
echo ok
