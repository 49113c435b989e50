#!/usr/bin/env bash
# Files that cannot be read never stop the program at start: a FIFO or a folder in place of a
# scheme file or of the scheme list, and a damaged settings file. Each time the strip comes up,
# the clock ticks, and the message window says what is wrong, once.
source "$(dirname "$0")/lib.sh"
e2e_setup

scheme="$E2E_PROGRAM/local/Основное расписание.ini"
list="$E2E_PROGRAM/local/spisok.ini"
cp "$scheme" "$E2E_DIR/scheme.ini"
cp "$list" "$E2E_DIR/spisok.ini"

# run NAME PATTERN...: starts the program, waits for every pattern in its trace, and for the clock
# then checks that it still runs and stops it.
run() {
    local name=$1
    shift
    e2e_start "$name"
    local pid=$E2E_LAST_PID
    e2e_wait_for "$name" 'status window shown' 20
    for pattern in "$@"; do e2e_wait_for "$name" "$pattern" 20; done
    sleep 1
    kill -0 "$pid" || fail "$name: the program ended"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# told_once NAME: the file's fault was told once, though the list, the bell clock and the editor
# each read it.
told_once() {
    local told
    told=$(grep -c 'message 0: .*Основное расписание.ini' "$E2E_DIR/$1.log")
    [[ $told -eq 1 ]] || fail "$1: the unreadable scheme was told $told times"
}
rm "$scheme" && mkfifo "$scheme"
run fifo_scheme 'message 0: .*Основное расписание.ini' 'status: Основное расписание'
told_once fifo_scheme
rm "$scheme" && mkdir "$scheme"
run folder_scheme 'message 0: .*Основное расписание.ini' 'status: Основное расписание'
told_once folder_scheme
rmdir "$scheme" && cp "$E2E_DIR/scheme.ini" "$scheme"

rm "$list" && mkfifo "$list"
run fifo_list 'message 0: .*spisok.ini' 'status: Список звонков пуст'
rm "$list" && mkdir "$list"
run folder_list 'message 0: .*spisok.ini' 'status: Список звонков пуст'
rmdir "$list" && cp "$E2E_DIR/spisok.ini" "$list"

# The school's calendar that is not a calendar: random bytes, 100,000 lines of one letter, a file
# past the reader's bound (millions of lines), an HTML page, a FIFO. Each starts to a day planned by
# its weekday, and the file is told once, in one message.
calendar="$E2E_PROGRAM/local/kalendar.ini"
page=$'<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<h1><font color=red>ЗВОНКИ ОТКЛЮЧЕНЫ</font></h1>\r\n</body>\r\n</html>\r\n'
for case in garbage lines huge html fifo; do
    rm -f "$calendar"
    case $case in
    garbage) head -c 200000 /dev/urandom >"$calendar" ;;
    lines) awk 'BEGIN { for (i = 0; i < 100000; i++) printf "x\r\n" }' >"$calendar" ;;
    huge) awk 'BEGIN { for (i = 0; i < 3200000; i++) printf "x\r\n" }' >"$calendar" ;;
    html) printf '%s' "$page" >"$calendar" ;;
    fifo) mkfifo "$calendar" ;;
    esac
    run "calendar_$case" 'message 0: .*kalendar.ini' '^day [0-9.]*: по схеме' 'status: Основное расписание'
    told=$(grep -c '^message.*kalendar.ini' "$E2E_DIR/calendar_$case.log")
    ((told == 1)) || fail "calendar_$case: the calendar was told $told times: $(grep '^message' "$E2E_DIR/calendar_$case.log")"
done
grep -q 'message 0: В календаре kalendar.ini не прочитаны и пропущены строки (всего 100000)' "$E2E_DIR/calendar_lines.log" \
    || fail "the 100,000 lines were not counted: $(grep '^message' "$E2E_DIR/calendar_lines.log")"
grep -q 'message 0: .*Календарь kalendar.ini больше 8 МБ: прочитаны строки 1–2796202' "$E2E_DIR/calendar_huge.log" \
    || fail "the cut was not said: $(grep '^message' "$E2E_DIR/calendar_huge.log")"
rm -f "$calendar"

# A settings file of random bytes: put aside, the template's values, bells on.
head -c 4096 /dev/urandom >"$E2E_PROGRAM/data.bcs"
run damaged_settings 'message 0: Файл настроек data.bcs был поврежден' 'status: Основное расписание | '
ls "$E2E_PROGRAM"/data.bcs.damaged-* >/dev/null || fail "the damaged settings file was not kept"

# A stale temporary file of an interrupted save is removed at start; other files stay.
touch "$E2E_PROGRAM/local/x.ini.kk-tmp-AbC123" "$E2E_PROGRAM/local/keep.txt"
run stale_temporary 'status: Основное расписание | '
[[ ! -e "$E2E_PROGRAM/local/x.ini.kk-tmp-AbC123" ]] || fail "a stale temporary file was left"
[[ -e "$E2E_PROGRAM/local/keep.txt" ]] || fail "a file of the user's was removed"
echo ok
