#!/usr/bin/env bash
# The real program on dated days of its calendar, under a clock that steps (libfaketime): on a day
# without bells the strip shows the note and a boundary of the weekday passes unrung; on a
# shortened day the named scheme's boundary rings, not the active scheme's. The example schemes:
# «Основное расписание» has its first break at 9:15, «Сокращенные уроки» at 9:00.
source "$(dirname "$0")/lib.sh"
e2e_setup

rings() { grep -c '^ring ' "$E2E_DIR/days.log" || true; }
printf '%s\r\n' '# Каникулы и сокращённый день' '14.12.2026-15.12.2026; нет звонков; Каникулы' \
    '16.12.2026; схема; Сокращенные уроки' | iconv -f UTF-8 -t WINDOWS-1251 >"$E2E_PROGRAM/local/kalendar.ini"

# A Monday of the holidays, well before its first break: the strip reads the note.
e2e_set_clock "2026-12-14 09:10:00"
e2e_start_stepped days
e2e_wait_for days 'day 14.12.2026: нет звонков (Каникулы)' 30
e2e_wait_for days 'status: Основное расписание | Каникулы' 5

# A step over the break's boundary, within its minute: on a plain day it would ring; here the
# boundary is passed unrung, and nothing was armed to ring on its own either.
e2e_set_clock "2026-12-14 09:15:02"
e2e_wait_for days 'not rung, no bells by the calendar: break at 9:15' 10
[[ $(rings) -eq 0 ]] || fail "a day without bells rang: $(grep '^ring ' "$E2E_DIR/days.log")"

# The shortened day: adopted silently on its first tick, then its own break rings at 9:00.
e2e_set_clock "2026-12-16 08:59:50"
e2e_wait_for days 'day 16.12.2026: по схеме «Сокращенные уроки»' 10
e2e_wait_for days 'status: Сокращенные уроки | Идет 1 урок' 5
e2e_set_clock "2026-12-16 09:00:02"
e2e_wait_for days '^ring break' 10
e2e_wait_for days 'status: Сокращенные уроки | Перемена' 5
[[ $(rings) -eq 1 ]] || fail "the shortened day rang $(rings) times, expected once"
echo ok
