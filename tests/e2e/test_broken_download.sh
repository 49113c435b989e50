#!/usr/bin/env bash
# Files the district's real content server sends broken never silence a school. A scheme with a
# time that is not a time, an HTML error page served as the list and as the calendar: after
# «Обновить» the copies in server/ are the good ones from before, the day rings on from them, and
# each broken file is told once, however often it is fetched again. Then a calendar of 100,000
# unreadable lines, stored by an earlier version and still served, starts to a ringing day with one
# message. The clock steps (libfaketime).
source "$(dirname "$0")/lib.sh"
e2e_setup

# One lesson of five minutes at 8:30 every day of the week.
e2e_sample_server 08:30 7 1 5
printf '%s\r\n' '01.01.2027; нет звонков; Новый год' | iconv -f UTF-8 -t WINDOWS-1251 >"$E2E_CONTENT/zvonok/kalendar.ini"
e2e_start_downloading client "2026-12-14 08:00:00"
e2e_wait_for client 'day 14.12.2026: по схеме «Основное»' 10
e2e_wait_for client 'tray icon shown'
[[ -f "$E2E_PROGRAM/server/kalendar.ini" ]] || fail "the district's calendar was not stored"
mkdir "$E2E_DIR/good"
cp "$E2E_PROGRAM/server/"*.ini "$E2E_DIR/good/"

# refresh: «Звонки» > «Обновить», and waits until the list was loaded again.
refresh() {
    local seen
    seen=$(grep -c '^day 14.12.2026: ' "$E2E_DIR/client.log" || true)
    e2e_tray_menu Down Right Down Return
    local deadline=$((SECONDS + 20))
    until (($(grep -c '^day 14.12.2026: ' "$E2E_DIR/client.log" || true) > seen)); do
        ((SECONDS > deadline)) && { cat "$E2E_DIR/client.log" >&2; fail "the list was not loaded again after «Обновить»"; }
        sleep 0.1
    done
}

# The district's files break: a typo in Monday's first start, and a proxy's error page in place of
# the list and of the calendar.
page=$'<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n'
sed -i '1s/^8:/8x:/' "$E2E_CONTENT/zvonok/Основное.ini"
printf '%s' "$page" >"$E2E_CONTENT/zvonok/spisok.ini"
printf '%s' "$page" >"$E2E_CONTENT/zvonok/kalendar.ini"
refresh
for name in Основное.ini spisok.ini kalendar.ini; do
    e2e_wait_for client "message 0: Файл «zvonok/$name» на сервере испорчен: .*последней исправной копии от" 10
    cmp -s "$E2E_DIR/good/$name" "$E2E_PROGRAM/server/$name" || fail "the good copy of $name was replaced"
done
grep -q 'message 0: .*zvonok/Основное.ini.*понедельник, строка 1: начало «8x:30» — не время' "$E2E_DIR/client.log" \
    || fail "the scheme's fault was not named: $(grep '^message' "$E2E_DIR/client.log")"
grep -q 'message 0: .*zvonok/spisok.ini.*строка 7 «</html>» не может быть именем схемы' "$E2E_DIR/client.log" \
    || fail "the list's fault was not named: $(grep '^message' "$E2E_DIR/client.log")"

# The day rings on from the good copies: the lesson begins at 8:30.
e2e_set_clock "2026-12-14 08:29:30"
e2e_wait_for client 'ring begin' 60
e2e_wait_for client 'status: Основное | Идет 1 урок' 10
grep -q 'Ошибка в схеме звонков' "$E2E_DIR/client.log" && fail "the strip showed the broken scheme"

# Fetched again, the same broken files are not told again.
e2e_set_clock "2026-12-14 08:40:00"
refresh
refresh
told=$(grep -c 'message 0: .*на сервере испорчен' "$E2E_DIR/client.log")
((told == 3)) || fail "the broken files were told $told times: $(grep '^message' "$E2E_DIR/client.log")"
kill "$E2E_LAST_PID"
wait "$E2E_LAST_PID" 2>/dev/null || true
fetched=$(grep -c 'GET /zvonok/kalendar.ini' "$E2E_DIR/server.log")

# A calendar of 100,000 unreadable lines in server/, as an earlier version stored it, and still on
# the server; the list and the schemes are whole again.
cp "$E2E_DIR/good/spisok.ini" "$E2E_DIR/good/Основное.ini" "$E2E_CONTENT/zvonok/"
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "x\r\n" }' >"$E2E_CONTENT/zvonok/kalendar.ini"
cp "$E2E_CONTENT/zvonok/kalendar.ini" "$E2E_PROGRAM/server/kalendar.ini"
e2e_set_clock "2026-12-14 08:29:30"
e2e_start_stepped huge
e2e_wait_for huge 'status: Основное | ' 10
e2e_wait_for huge 'ring begin' 60
deadline=$((SECONDS + 20))
until (($(grep -c 'GET /zvonok/kalendar.ini' "$E2E_DIR/server.log") > fetched)); do
    ((SECONDS > deadline)) && fail "the calendar was not fetched again: $(cat "$E2E_DIR/server.log")"
    sleep 0.1
done
sleep 1  # what the download brings is said on the GUI thread right after
# (No sound server runs here: what that costs is said too, and is not counted.)
told=$(grep -c '^message.*календар' "$E2E_DIR/huge.log")
((told == 1)) || fail "the huge calendar was told $told times: $(grep '^message' "$E2E_DIR/huge.log")"
grep -q 'message 0: В календаре kalendar.ini с сервера не прочитаны и пропущены строки (всего 100000)' "$E2E_DIR/huge.log" \
    || fail "the huge calendar was not named: $(grep '^message' "$E2E_DIR/huge.log")"
echo ok
