# Shared by the end-to-end tests: a virtual display with a tray host, a fresh program folder,
# and helpers to start the real program and wait for what it reports.
set -euo pipefail

source "$KK_SOURCE_DIR/scripts/virtual_display.sh"

e2e_setup() {
    e2e_remove_stale_faketime_memory
    E2E_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    E2E_PROGRAM="$E2E_DIR/program"
    bash "$KK_SOURCE_DIR/scripts/prepare_program_folder.sh" "$KK_PROGRAM_TEMPLATE" "$E2E_PROGRAM"
    kk_start_virtual_display
    trap 'e2e_teardown' EXIT
    # A crash leaves a core in the program folder, for e2e_diagnose.
    ulimit -c unlimited 2>/dev/null || true
    export KOLOKORD_TRACE=1
    E2E_PIDS=()
    e2e_arm_deadline
}

# e2e_arm_deadline: no test outlives its own deadline (E2E_DEADLINE seconds, 420 unless set), well
# under ctest's 600: past it, the stacks of the programs the test started are printed, everything
# it started is killed, and the test fails. A hang then says where it hung instead of holding the
# whole run until ctest gives up.
e2e_arm_deadline() {
    local secs=${E2E_DEADLINE:-420} test_pid=$$
    (
        sleep "$secs" &
        wait $!
        echo "FAIL: the test did not end within its deadline of $secs s" >&2
        local pid
        for pid in $(e2e_descendants "$test_pid"); do
            [[ $pid != "$BASHPID" ]] || continue
            case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
            kolokord*)
                echo "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)):" >&2
                timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt' 2>&1 | grep -v '^\[New LWP' | head -n 400 >&2 || true
                ;;
            esac
        done
        for pid in $(e2e_descendants "$test_pid"); do
            [[ $pid == "$BASHPID" ]] || kill -9 "$pid" 2>/dev/null || true
        done
        kill -9 "$test_pid" 2>/dev/null || true
        e2e_remove_stale_faketime_memory
        rm -rf "$E2E_DIR"
    ) &
    E2E_DEADLINE_PID=$!
}

# e2e_descendants PID: every process below PID, children before their own children.
e2e_descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        echo "$child"
        e2e_descendants "$child"
    done
}

e2e_teardown() {
    if [[ -n ${E2E_DEADLINE_PID:-} ]]; then
        pkill -9 -P "$E2E_DEADLINE_PID" 2>/dev/null || true
        kill -9 "$E2E_DEADLINE_PID" 2>/dev/null || true
    fi
    for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    kill "$KK_TRAYER_PID" "$KK_XVFB_PID" ${KK_DBUS_PID:-} 2>/dev/null || true
    wait "${E2E_PIDS[@]}" 2>/dev/null || true
    e2e_remove_stale_faketime_memory
    rm -rf "$E2E_DIR"
}

# libfaketime keeps a shared-memory file per process under /dev/shm and removes it only on a
# normal exit; the processes tests kill leave theirs. Hundreds of them slowed every sound server
# connection on the machine (libpulse lists /dev/shm on each), the program's included.
e2e_remove_stale_faketime_memory() {
    local f pid
    for f in /dev/shm/faketime_shm_*; do
        [[ -e $f ]] || continue
        pid=${f##*_}
        [[ -d /proc/$pid ]] || rm -f "$f" "/dev/shm/sem.faketime_sem_$pid" 2>/dev/null || true
    done
}

# e2e_start NAME: starts the program in the program folder; its trace goes to $E2E_DIR/NAME.log.
e2e_start() {
    (cd "$E2E_PROGRAM" && exec "$KOLOKORD_BIN") >"$E2E_DIR/$1.log" 2>&1 &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# e2e_set_clock "YYYY-MM-DD HH:MM:SS": what the wall clock of programs started with
# e2e_start_stepped reads from now on; it runs on from there, and setting it again steps it.
e2e_set_clock() {
    echo "@$1" >"$E2E_DIR/clock"
}

# e2e_faketime COMMAND...: runs COMMAND under the clock e2e_set_clock sets (libfaketime). Timers
# keep the real monotonic clock, as after a real step of the wall clock, and files keep their real
# times: fontconfig checks its cache against the times of the font folders, and shifted times
# had every start scan all fonts again (seconds; longer under the sanitizers) and rewrite the
# machine's font cache. Every process a test runs under libfaketime is started through here.
#
# Under AddressSanitizer: its allocator asks the time (when it maps a new region and when it
# releases memory to the system) while it holds its lock, and libfaketime's first answer looks up
# symbols, which allocates: a deadlock before main when a library constructor allocates first.
# The allocator asks only for its periodic release to the system, so that is switched off here
# (./test.sh switches it off for every process of the sanitizer run as well).
# It replaces the shell it runs in, so that the process id a test keeps is the program's: call it
# in a subshell or in the background.
e2e_faketime() {
    exec env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1" \
        LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
        FAKETIME_TIMESTAMP_FILE="$E2E_DIR/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
        NO_FAKE_STAT=1 "$@"
}

# e2e_start_stepped NAME: e2e_start under the clock e2e_set_clock sets.
e2e_start_stepped() {
    (cd "$E2E_PROGRAM" && e2e_faketime "$KOLOKORD_BIN") >"$E2E_DIR/$1.log" 2>&1 &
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
            e2e_diagnose
            return 1
        fi
        sleep 0.1
    done
}

# e2e_diagnose: what became of the processes a test started, for a failure to be found rather than
# retried: a running one's threads, an ended one's exit status and, after a crash, its stack.
e2e_diagnose() {
    local pid status core
    for pid in "${E2E_PIDS[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then
            echo "process $pid is still running:" >&2
            ps -o pid,stat,etime,wchan:30,args -p "$pid" >&2 || true
            if command -v gdb >/dev/null; then
                timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt 25' 2>&1 | grep -v '^\[New LWP' | head -n 300 >&2 || true
            fi
        else
            status=0
            wait "$pid" 2>/dev/null || status=$?
            echo "process $pid has ended, status $status" >&2
        fi
    done
    for core in "$E2E_PROGRAM"/core*; do
        [[ -f $core ]] || continue
        echo "core dump $core:" >&2
        if command -v gdb >/dev/null; then
            timeout 60 gdb -batch -ex 'thread apply all bt 25' "$KOLOKORD_BIN" "$core" 2>&1 | head -n 300 >&2 || true
        fi
    done
}

# e2e_content_server CONTENT [CONFIG LINE...]: starts the real content server on loopback over the
# folder CONTENT (user kolokord, password e2e-secret; further lines of its configuration may
# follow) and sets E2E_SERVER_PID and E2E_SERVER_PORT, its handshake port, and E2E_HTTP_PORT.
# With E2E_HANDSHAKE_PORT set it listens there, as a server started again would.
e2e_content_server() {
    local content=$1 server_bin
    shift
    server_bin="$(dirname "$KOLOKORD_BIN")/content-server/kolokord-server"
    [[ -x "$server_bin" ]] || fail "no content server at $server_bin"
    {
        echo "listen = 127.0.0.1"
        echo "handshake_port = ${E2E_HANDSHAKE_PORT:-auto}"
        echo "user = kolokord"
        echo "password = e2e-secret"
        echo "content = $content"
        # The server refuses root unless told; test machines often have no one else.
        if (($(id -u) == 0)); then echo "run_as = root"; fi
        if (($# == 0)); then echo "http_port = auto"; else printf '%s\n' "$@"; fi
    } >"$E2E_DIR/server.conf"
    "$server_bin" "$E2E_DIR/server.conf" >"$E2E_DIR/server_out.log" 2>"$E2E_DIR/server.log" &
    E2E_SERVER_PID=$!
    E2E_PIDS+=("$E2E_SERVER_PID")
    e2e_wait_for server_out 'handshake port'
    E2E_SERVER_PORT=$(grep -o 'handshake port [0-9]*' "$E2E_DIR/server_out.log" | awk '{print $3}')
    E2E_HTTP_PORT=$(grep -o 'http port [0-9]*' "$E2E_DIR/server_out.log" | awk '{print $3}')
}

# e2e_sample_server FIRST DAYS LESSONS MINUTES: sample content (see make_sample_content.sh) in
# $E2E_CONTENT, the real content server over it, and the program set to server mode against it.
e2e_sample_server() {
    E2E_CONTENT="$E2E_DIR/content"
    bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$E2E_CONTENT" "$@" >/dev/null
    e2e_content_server "$E2E_CONTENT"
    e2e_server_mode "$E2E_SERVER_PORT"
}

# e2e_start_downloading NAME "YYYY-MM-DD HH:MM:SS": starts the program under the stepped clock set
# to that time; it must download the list and both schemes from e2e_sample_server's server into
# server/ and show the first scheme.
e2e_start_downloading() {
    e2e_set_clock "$2"
    e2e_start_stepped "$1"
    e2e_wait_for "$1" 'status: Основное | ' 30
    [[ -f "$E2E_PROGRAM/server/spisok.ini" && -f "$E2E_PROGRAM/server/Основное.ini" &&
       -f "$E2E_PROGRAM/server/Сокращенное.ini" ]] || fail "the list and the schemes were not stored in server/"
}

# e2e_server_mode PORT: the program's settings point at the content server on loopback, in server
# mode, as the settings window would store them.
e2e_server_mode() {
    cp "$E2E_PROGRAM/data.000" "$E2E_PROGRAM/data.bcs"
    sqlite3 "$E2E_PROGRAM/data.bcs" \
        "UPDATE Setting SET set_1 = '127.0.0.1' WHERE id = 3;
         UPDATE Setting SET set_1 = '$1' WHERE id = 4;
         UPDATE Setting SET set_1 = '0' WHERE id = 7;"
}

# e2e_tray_icons: the program's icon windows in the tray, one a line. They carry no process id,
# and xdotool's name search misses them once embedded, so every window is looked at.
e2e_tray_icons() {
    local w
    for w in $(xdotool search --name '' 2>/dev/null); do
        if [[ $(xdotool getwindowname "$w" 2>/dev/null) == 'Колокорд' &&
              $(xdotool getwindowgeometry "$w" 2>/dev/null) == *"Geometry: 22x22"* ]]; then
            echo "$w"
        fi
    done
}

# e2e_tray_icon: the program's icon window in the tray; one program runs at a time.
e2e_tray_icon() {
    e2e_tray_icons | head -n 1
}

# e2e_tray_menu KEY...: closes any message box, opens the tray icon's menu and types KEYs into it
# (Down Return picks the first item).
e2e_tray_menu() {
    local icon b
    for b in $(xdotool search --onlyvisible --name '^Информация$' 2>/dev/null); do xdotool windowclose "$b" || true; done
    icon=$(e2e_tray_icon)
    [[ -n "$icon" ]] || fail "no tray icon"
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + 11)) $((Y + 11)) click 3
    sleep 0.7
    xdotool key "$@"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
