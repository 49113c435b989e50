#!/usr/bin/env bash
# Killed at any moment while it saves a scheme, the scheme list, the settings and a downloaded
# file, a few hundred times: every file is afterwards the old or the new version, whole, and the
# real program starts on the folder, clearing what the interrupted saves left.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_PROGRAM/server"

files=("local/Основное расписание.ini" "local/spisok.ini" "server/Основное расписание.ini")
for v in 0 1; do
    ref="$E2E_DIR/v$v"
    cp -R "$E2E_PROGRAM" "$ref"
    "$KK_SAVE_LOOP" "$ref" "$v" || fail "save_loop could not write version $v"
done

# The folder starts at the first version, so that "old" is always one of the two.
"$KK_SAVE_LOOP" "$E2E_PROGRAM" 0 || fail "save_loop could not write"

kills=300
for ((i = 1; i <= kills; i++)); do
    "$KK_SAVE_LOOP" "$E2E_PROGRAM" &
    pid=$!
    sleep "0.0$((RANDOM % 90 + 10))"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    for f in "${files[@]}"; do
        cmp -s "$E2E_PROGRAM/$f" "$E2E_DIR/v0/$f" || cmp -s "$E2E_PROGRAM/$f" "$E2E_DIR/v1/$f" ||
            fail "kill $i: $f is neither version"
    done
    [[ $(sqlite3 "$E2E_PROGRAM/data.bcs" 'PRAGMA integrity_check') == ok ]] || fail "kill $i: the settings file is damaged"
    volume=$(sqlite3 "$E2E_PROGRAM/data.bcs" 'SELECT set_2 FROM Setting WHERE id = 1')
    [[ $volume == 40 || $volume == 70 || $volume == 100 ]] || fail "kill $i: the volume cell holds '$volume'"
done

# The real program on what the kills left.
e2e_start after_kills
e2e_wait_for after_kills 'status window shown'
e2e_wait_for after_kills 'status: '
if ls "$E2E_PROGRAM"/local/*.kk-tmp-* "$E2E_PROGRAM"/server/*.kk-tmp-* 2>/dev/null | grep -q .; then
    fail "temporary files of interrupted saves were left"
fi
grep -q 'поврежден' "$E2E_DIR/after_kills.log" && fail "the program found a damaged file"
echo "ok: $kills kills"
