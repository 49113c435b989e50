#!/usr/bin/env bash
# The real program under a shifted clock (libfaketime) on a PulseAudio server of the test's own,
# whose one device is a sink over a null sink (a null sink alone is a bell nobody hears): the break of Monday's first lesson of the example scheme (9:15) rings, and the
# journal of the month holds one "rang" line for it, with the lateness the sound side measured; the
# sink's monitor hears the shipped voice (its first audible sample) that late after its boundary,
# to within 5 ms, and well before the silence the voices once opened with (150 ms and more) would
# have let it.
source "$(dirname "$0")/lib.sh"
e2e_setup

# The program's clock is the real one moved by whole seconds (libfaketime's relative form), so
# that its 9:15:00 falls on a known real moment, 14 s from now. The sound server runs on the same
# clock, as it does on a school's computer: the program reads the server's timing stamps against
# its own time of day, and on two different clocks it would have to estimate them.
boundary=$(date -d "2026-12-14 09:15:00" +%s)
real_boundary=$(($(date +%s) + 14))
printf '%+d\n' $((boundary - real_boundary)) >"$E2E_DIR/clock"

pulse="$E2E_DIR/pulse"
mkdir -m 700 "$pulse"
XDG_RUNTIME_DIR="$pulse" HOME="$pulse" PULSE_RUNTIME_PATH="$pulse" \
    e2e_faketime pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --log-target=stderr --log-level=error \
    --load="module-native-protocol-unix socket=$pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=kk_null" \
    --load="module-remap-sink sink_name=kk_journal_sink master=kk_null sink_properties=device.description=Колонки" \
    2>"$E2E_DIR/pulse.log" &
E2E_PIDS+=($!)
export PULSE_SERVER="unix:$pulse/native"
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || fail "the sound server did not start"
pactl set-default-sink kk_journal_sink || fail "the device sink was not made"

# The break's sound: one of the shipped voices as the program ships it (only one, so that the one
# chosen is known).
keep=$(ls "$E2E_PROGRAM"/sound/1/peremena/* | head -n 1)
find "$E2E_PROGRAM/sound/1/peremena" -type f ! -path "$keep" -delete
monitor="$E2E_DIR/monitor"
"$KK_MONITOR_ONSET" "$PULSE_SERVER" kk_journal_sink 60 >"$monitor" 2>"$E2E_DIR/monitor.log" &
E2E_PIDS+=($!)
for _ in $(seq 200); do grep -q recording "$monitor" && break; sleep 0.05; done
grep -q recording "$monitor" || fail "the monitor is not recording"

e2e_start_stepped journal
program=$E2E_LAST_PID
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
# On a PulseAudio server the engine measures it from the stream's own timing: never unknown (-1).
((late >= 0)) || fail "a lateness of $late ms: $line"
# What the monitor heard: its first audible sample's moment after the boundary's real moment.
for _ in $(seq 200); do [[ $(wc -l <"$monitor") -ge 2 ]] && break; sleep 0.05; done
onset=$(sed -n 2p "$monitor")
[[ -n $onset ]] || { cat "$E2E_DIR/monitor.log" >&2; fail "the monitor heard no bell"; }
heard=$(awk -v o="$onset" -v b="$real_boundary" 'BEGIN { printf "%.1f", o - b * 1000 }')
echo "journal: lateness $late ms; the monitor heard the bell $heard ms after its boundary"
awk -v h="$heard" -v l="$late" 'BEGIN { d = h - l; if (d < 0) d = -d; exit !(d <= 5) }' ||
    fail "the journal says $late ms late, the monitor heard $heard ms"
# Not a speed goal (the benchmarks judge that): the voice's opening silence is not played.
awk -v h="$heard" 'BEGIN { exit !(h < 100) }' || fail "the voice was heard $heard ms after its boundary"
echo "journal: $line"

# Shut down as the system does it (TERM): the program ends in order and the journal says so.
kill -TERM "$program"
status=0
wait "$program" || status=$?
((status == 0)) || fail "the program ended with status $status on TERM"
grep -q $'^2026-12-14\t[0-9:]*\tstop\t' "$log" || fail "the stop is not journaled: $(tail -n 3 "$log")"
echo ok
