#!/usr/bin/env bash
# A power cut in server mode: the real program downloads the schemes from the real content server
# on a Monday, is stopped; the content server stops too; the program starts again on Tuesday morning
# with the server gone, rings the first lesson of the copy it downloaded, and says once in the
# message window that the bells run from that copy. The clock steps under libfaketime.
source "$(dirname "$0")/lib.sh"
e2e_setup

# Lessons at 8:30 every day of the week, 45 minutes each.
e2e_sample_server 08:30 7 6 45
server=$E2E_SERVER_PID

e2e_start_downloading monday "2026-12-14 12:00:00"
monday=$E2E_LAST_PID
kill "$monday"
wait "$monday" 2>/dev/null || true
# When the copy was downloaded, as the program's clock had it.
copied=$(date -r "$E2E_PROGRAM/server/spisok.ini" '+%d.%m.%Y %H:%M')
[[ $copied == 14.12.2026\ 12:0* ]] || fail "the download's time is $copied, not Monday noon"

kill "$server"
wait "$server" 2>/dev/null || true

# Tuesday, twenty seconds before the first lesson, the content server still down.
e2e_set_clock "2026-12-15 08:29:40"
e2e_start_stepped tuesday
tuesday=$E2E_LAST_PID
e2e_wait_for tuesday 'status: Основное | Уроки начнутся' 30
e2e_wait_for tuesday "message 0: Сервер не отвечает: звонки идут по копии расписания от $copied" 20
# Told, and still before the lesson: the clock moves on to just before it.
grep -q '^ring begin' "$E2E_DIR/tuesday.log" || e2e_set_clock "2026-12-15 08:29:58"
e2e_wait_for tuesday '^ring begin' 40
e2e_wait_for tuesday 'status: Основное | Идет 1 урок до 9:15' 5
grep -q 'Ожидание подключения' "$E2E_DIR/tuesday.log" && fail "the program waited for the server instead of ringing"

# The link keeps trying every ten seconds; the outage is told once.
sleep 12
[[ $(grep -c 'message 0: Сервер не отвечает' "$E2E_DIR/tuesday.log") -eq 1 ]] || fail "the outage was told more than once"
kill -0 "$tuesday" || fail "the program ended"
echo ok
