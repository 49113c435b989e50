#!/usr/bin/env bash
# The real program with «Поправка звонков» at -120 s under a clock that steps (libfaketime): the
# 9:15 break of the example scheme rings at 9:13 by the computer's clock. A stop just after it and
# a start a minute later find that bell rung, not missed: every journal line is dated by the
# school's clock, so the stop (9:15:05 of the school) lies after the bell.
source "$(dirname "$0")/lib.sh"
e2e_setup

set_clock() { e2e_set_clock "2026-12-14 $1"; }
cp "$E2E_PROGRAM/data.000" "$E2E_PROGRAM/data.bcs"
sqlite3 "$E2E_PROGRAM/data.bcs" "UPDATE Setting SET set_4 = '-120' WHERE id = 2;"
journal="$E2E_PROGRAM/journal/2026-12.log"

set_clock 09:12:00
e2e_start_stepped first
first=$E2E_LAST_PID
e2e_wait_for first 'status: Основное расписание | Идет 1 урок до 9:15'
set_clock 09:12:58
e2e_wait_for first '^ring break' 10
e2e_wait_for first 'status: Основное расписание | Перемена' 5
# The answer of the sound side (or the wait for it) is journaled before the stop.
set_clock 09:13:05
kill -TERM "$first"
status=0
wait "$first" || status=$?
((status == 0)) || fail "the program ended with status $status on TERM"
grep -q $'\tbreak\t2\t' "$journal" || fail "the break was not journaled: $(cat "$journal")"

set_clock 09:14:00
e2e_start_stepped second
e2e_wait_for second 'status: Основное расписание | Перемена'
e2e_wait_for second 'tray icon shown'
sleep 2  # a few ticks: the start looks for missed bells at its first
grep -q $'\tstart\t' "$journal" || fail "the second start was not journaled"
if grep -q 'not-running' "$journal"; then
    fail "a bell that rang before the stop was journaled as missed: $(grep 'not-running' "$journal")"
fi
# Every line of this run says it is dated by the school's clock; the start at 9:14 of the computer
# is 9:16 of the school.
grep -q $'^2026-12-14\t09:16:0[0-9]\tstart\t.*\tschool\t' "$journal" || fail "the start is not dated by the school's clock: $(cat "$journal")"
echo ok
