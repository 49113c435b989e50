#!/usr/bin/env bash
# The real program under a clock that steps (libfaketime): a bell rings for a boundary the time has
# just crossed, never for a state a step lands in. Monday's first lesson of the example scheme runs
# 8:30-9:15, the break until 9:25, the second lesson 9:25-10:10.
source "$(dirname "$0")/lib.sh"
e2e_setup

set_clock() { e2e_set_clock "2026-12-14 $1"; }
rings() { grep -c '^ring ' "$E2E_DIR/stepping.log" || true; }

# Far enough ahead of the bell for a slow start (the sanitizer build); once it ticks, the clock
# moves on to two seconds before the bell rather than the test waiting for it.
set_clock 09:14:00
e2e_start_stepped stepping
e2e_wait_for stepping 'status: Основное расписание | Идет 1 урок'
set_clock 09:14:58
e2e_wait_for stepping "^ring break" 10
[[ $(rings) -eq 1 ]] || fail "the boundary rang $(rings) times"

# A step back of ten minutes into the lesson: nothing rings, the strip shows the lesson again.
set_clock 09:05:00
e2e_wait_for stepping 'status: Основное расписание | Идет 1 урок до 9:15. До конца 10 мин' 5
sleep 3
[[ $(rings) -eq 1 ]] || fail "a step back rang again"

# A jump forward over several boundaries, landing 20 s after the second lesson began: one bell.
set_clock 09:25:20
e2e_wait_for stepping 'status: Основное расписание | Идет 2 урок' 5
sleep 3
[[ $(rings) -eq 2 ]] || fail "a jump forward rang $(($(rings) - 1)) times, expected once"
grep '^ring ' "$E2E_DIR/stepping.log" | tail -n 1 | grep -q 'ring begin' || fail "the jump did not ring the lesson start"

# A step to just before midnight: the day turns over without a burst of bells.
set_clock 23:59:58
sleep 5
[[ $(rings) -eq 2 ]] || fail "midnight rang $(($(rings) - 2)) times"
echo ok
