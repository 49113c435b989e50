#!/usr/bin/env bash
# The real program under a stepped clock (libfaketime) on a PulseAudio server of the test's own with
# only a null sink: the break of Monday's first lesson of the example scheme (9:15) rings, and the
# journal of the month holds one "rang" line for it, with the lateness the sound side measured.
source "$(dirname "$0")/lib.sh"
e2e_setup

pulse="$E2E_DIR/pulse"
mkdir -m 700 "$pulse"
XDG_RUNTIME_DIR="$pulse" HOME="$pulse" PULSE_RUNTIME_PATH="$pulse" \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --log-target=stderr --log-level=error \
    --load="module-native-protocol-unix socket=$pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=kk_journal_sink" 2>"$E2E_DIR/pulse.log" &
E2E_PIDS+=($!)
export PULSE_SERVER="unix:$pulse/native"
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || fail "the sound server did not start"

e2e_set_clock "2026-12-14 09:14:45"
e2e_start_stepped journal
e2e_wait_for journal 'status: Основное расписание | Идет 1 урок' 30
e2e_wait_for journal '^ring break' 30

log="$E2E_PROGRAM/journal/2026-12.log"
# The entry is written when the sound side answers (or after its wait): an event, not a time.
deadline=$((SECONDS + 30))
until grep -q $'^2026-12-14\t09:15:00\tboundary\tbreak\t' "$log" 2>/dev/null; do
    ((SECONDS < deadline)) || { cat "$log" "$E2E_DIR/journal.log" >&2 || true; fail "no journal entry for 9:15"; }
    sleep 0.1
done
grep -q $'^2026-12-14\t[0-9:]*\tstart\t' "$log" || fail "the start is not journaled"
entries=$(grep -c $'^2026-12-14\t09:15:00\tboundary\t' "$log")
[[ $entries -eq 1 ]] || fail "$entries entries for the 9:15 boundary"
line=$(grep $'^2026-12-14\t09:15:00\tboundary\t' "$log")
IFS=$'\t' read -r _ _ _ due lesson outcome late _ <<<"$line"
[[ $due == break && $lesson == 2 ]] || fail "the entry names $due $lesson: $line"
[[ $outcome == rang ]] || fail "the bell did not ring by the journal: $line"
# On a PulseAudio server the engine measures it from the stream's own timing: never unknown (-1)
# here. Whether the figure is true is the sound engine test's to check, against the sink's monitor.
((late >= 0)) || fail "a lateness of $late ms: $line"
echo "journal: $line"
echo ok
