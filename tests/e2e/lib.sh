# Shared by the end-to-end tests: a virtual display with a tray host, a fresh program folder,
# and helpers to start the real program and wait for what it reports.
set -euo pipefail

source "$KK_SOURCE_DIR/scripts/virtual_display.sh"

e2e_setup() {
    E2E_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    E2E_PROGRAM="$E2E_DIR/program"
    bash "$KK_SOURCE_DIR/scripts/prepare_program_folder.sh" "$KK_PROGRAM_TEMPLATE" "$E2E_PROGRAM"
    kk_start_virtual_display 120
    trap 'e2e_teardown' EXIT
    export KOLOKORD_TRACE=1
    E2E_PIDS=()
}

e2e_teardown() {
    for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    kill "$KK_TRAYER_PID" "$KK_XVFB_PID" 2>/dev/null || true
    rm -rf "$E2E_DIR"
}

# e2e_start NAME: starts the program in the program folder; its trace goes to $E2E_DIR/NAME.log.
e2e_start() {
    (cd "$E2E_PROGRAM" && exec "$KOLOKORD_BIN") >"$E2E_DIR/$1.log" 2>&1 &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# e2e_wait_for NAME PATTERN [SECONDS]: waits until the log of NAME has a line matching PATTERN.
e2e_wait_for() {
    local deadline=$((SECONDS + ${3:-20}))
    until grep -q -- "$2" "$E2E_DIR/$1.log" 2>/dev/null; do
        if ((SECONDS > deadline)); then
            echo "FAIL: '$2' not seen in $1.log:" >&2
            cat "$E2E_DIR/$1.log" >&2
            return 1
        fi
        sleep 0.1
    done
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
