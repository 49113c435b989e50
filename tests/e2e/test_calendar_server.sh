#!/usr/bin/env bash
# The district's calendar from the real content server: a kalendar.ini that appears in the
# server's folder between two refreshes changes the day after «Обновить», and one withdrawn again
# gives the weekday back, its stored copy removed without a message. The clock steps (libfaketime).
source "$(dirname "$0")/lib.sh"
e2e_setup

# One lesson of five minutes at 8:30 every day of the week.
e2e_sample_server 08:30 7 1 5
e2e_start_downloading client "2026-12-14 08:00:00"
e2e_wait_for client 'day 14.12.2026: по схеме «Основное»' 10
[[ -e "$E2E_PROGRAM/server/kalendar.ini" ]] && fail "a calendar was stored though the server has none"
e2e_wait_for client 'tray icon shown'

refresh() {
    local seen
    seen=$(grep -c "^day 14.12.2026: $1" "$E2E_DIR/client.log" || true)
    e2e_tray_menu Down Right Down Return  # «Звонки» > «Обновить»
    local deadline=$((SECONDS + 20))
    until (($(grep -c "^day 14.12.2026: $1" "$E2E_DIR/client.log" || true) > seen)); do
        ((SECONDS > deadline)) && { cat "$E2E_DIR/client.log" >&2; fail "no new plan '$1' after «Обновить»"; }
        sleep 0.1
    done
}

# The district publishes its calendar: today becomes a day without bells.
printf '%s\r\n' '14.12.2026; нет звонков; Районный праздник' | iconv -f UTF-8 -t WINDOWS-1251 \
    >"$E2E_CONTENT/zvonok/kalendar.ini"
refresh 'нет звонков (Районный праздник)'
e2e_wait_for client 'status: Основное | Районный праздник' 5
iconv -f WINDOWS-1251 -t UTF-8 "$E2E_PROGRAM/server/kalendar.ini" | grep -q 'Районный праздник' \
    || fail "the calendar was not stored in server/"
grep -q 'GET /zvonok/kalendar.ini 200' "$E2E_DIR/server.log" || fail "the calendar was not fetched: $(cat "$E2E_DIR/server.log")"

# The district withdraws it: the server answers 404, the copy goes, the lesson is back.
rm "$E2E_CONTENT/zvonok/kalendar.ini"
refresh 'по схеме «Основное»'
deadline=$((SECONDS + 5))
until grep '^status:' "$E2E_DIR/client.log" | tail -n 1 | grep -q 'status: Основное | Уроки еще не начались'; do
    ((SECONDS > deadline)) && fail "the strip did not return to the weekday: $(grep '^status:' "$E2E_DIR/client.log" | tail -n 1)"
    sleep 0.1
done
[[ -e "$E2E_PROGRAM/server/kalendar.ini" ]] && fail "the withdrawn calendar stayed in server/"
grep -qi '^message.*календар' "$E2E_DIR/client.log" && fail "the calendar was spoken of: $(grep '^message' "$E2E_DIR/client.log")"
echo ok
