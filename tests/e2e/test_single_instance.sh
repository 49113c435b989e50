#!/usr/bin/env bash
# The real program under Xvfb: it shows its strip; a second copy says so and ends when its
# message is closed, leaving the first untouched; a crashed copy never blocks the next start.
source "$(dirname "$0")/lib.sh"
e2e_setup

e2e_start first
first=$E2E_LAST_PID
e2e_wait_for first 'status: Основное расписание | '
e2e_wait_for first 'status window shown'
e2e_wait_for first 'tray icon shown'

# The strip lies at the bottom of the screen, centred: (1280 - 302) / 2, 800 - 40.
strip=$(xdotool search --all --onlyvisible --pid "$first" --name '^Время$' | head -n 1)
[[ -n "$strip" ]] || fail "no visible status window"
geometry=$(xdotool getwindowgeometry "$strip")
grep -q 'Position: 489,760' <<<"$geometry" || fail "status window misplaced: $geometry"
grep -q 'Geometry: 302x40' <<<"$geometry" || fail "status window size: $geometry"

e2e_start second
second=$E2E_LAST_PID
e2e_wait_for second 'message 1: Программа уже запущена'
sleep 1
if grep -q '^status: ' "$E2E_DIR/second.log"; then fail "the second copy loaded schemes"; fi
# One bell in the tray: the second copy shows no icon of its own for as long as its message is open.
if grep -q 'tray icon shown' "$E2E_DIR/second.log"; then fail "the second copy showed a tray icon"; fi
icons=$(e2e_tray_icons | wc -l)
[[ $icons -eq 1 ]] || fail "$icons tray icons while the second copy's message is open, expected 1"
kill -0 "$second" || fail "the second copy ended before its message was closed"

# Click "Понятно" of the second copy's message window: centred under the text, at the bottom of a
# window as large as its text.
box=$(xdotool search --all --sync --onlyvisible --pid "$second" --name '^Информация$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 22)) click 1
status=0
timeout 10 tail --pid="$second" -f /dev/null || fail "the second copy did not end when its message was closed"
wait "$second" || status=$?
[[ $status -eq 1 ]] || fail "second copy exit status $status, expected 1"
kill -0 "$first" || fail "the first copy ended with the second"

# A crashed copy leaves its lock behind; the next start takes over.
kill -9 "$first"
wait "$first" 2>/dev/null || true
e2e_start third
e2e_wait_for third 'status: Основное расписание | '
if grep -q 'Программа уже запущена' "$E2E_DIR/third.log"; then fail "a crashed copy blocked the next start"; fi

