#!/usr/bin/env bash
# Killed at any moment while it appends to the ring journal, sixty times: every entry
# written before the kill reads back, none is lost or damaged, and the next appends go on after a
# line the kill cut short.
source "$(dirname "$0")/lib.sh"
e2e_setup

kills=60
before=0
for ((i = 1; i <= kills; i++)); do
    "$KK_SAVE_LOOP" "$E2E_PROGRAM" journal &
    pid=$!
    sleep "0.$(printf '%02d' $((RANDOM % 10 + 5)))"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    count=$("$KK_SAVE_LOOP" "$E2E_PROGRAM" count) || fail "kill $i: an earlier journal entry was lost or damaged"
    ((count >= before)) || fail "kill $i: $before entries read before the kill, $count after"
    before=$count
done
((before > 0)) || fail "no journal entry was written in $kills runs"
echo "ok: $kills kills, $before entries intact"
