#!/usr/bin/env bash
# Makes a sample content folder for kolokord-server: a scheme list with two bell schemes, a
# timetable and a canteen menu for today and tomorrow, and a room list. Every file is written
# in Windows-1251, the charset the server names in its replies.
# Usage: make_sample_content.sh FOLDER [FIRST_LESSON_HH:MM [SCHOOL_DAYS [LESSONS [MINUTES]]]]
# SCHOOL_DAYS is how many weekdays from Monday have lessons (6 by default, 7 for every day),
# LESSONS how many lessons each has (6 by default), MINUTES how long a lesson of the first scheme
# is (45 by default); the day must end before midnight.
set -euo pipefail

folder=${1:?usage: make_sample_content.sh FOLDER [FIRST_LESSON_HH:MM [SCHOOL_DAYS [LESSONS [MINUTES]]]]}
first=${2:-08:30}
days=${3:-6}
lessons=${4:-6}
minutes=${5:-45}
mkdir -p "$folder/zvonok" "$folder/raspisanie" "$folder/menu"

# write FILE: stdin (UTF-8, LF) to FILE in Windows-1251 with CR LF line ends.
write() {
    sed 's/$/\r/' | iconv -f UTF-8 -t WINDOWS-1251 >"$1.tmp"
    mv "$1.tmp" "$1"
}

# scheme START LENGTH BREAK LESSONS: ten lines of 42 fields; the school days hold LESSONS
# lessons of LENGTH minutes from START with BREAK minutes between; the other days have none.
scheme() {
    local start=$((10#${1%%:*} * 60 + 10#${1##*:})) length=$2 pause=$3 lessons=$4
    local row day line begin end brk
    for row in $(seq 1 10); do
        line=""
        for day in $(seq 1 7); do
            if ((day <= days && row <= lessons)); then
                begin=$((start + (row - 1) * (length + pause)))
                end=$((begin + length))
                brk=$pause
                ((row == lessons)) && brk=" "
                line+=$(printf '%d:%02d:%d:%02d:%d:%s:' $((begin / 60)) $((begin % 60)) $((end / 60)) $((end % 60)) "$length" "$brk")
            elif ((row == 10)); then
                line+=" : : : : ::"
            else
                line+=" : : : : : :"
            fi
        done
        echo "$line"
    done
}

write "$folder/zvonok/spisok.ini" <<'LIST'
Уроки закончились. До завтра!
Уроки закончились.
---
Уроки еще не начались. Ожидайте.
Уроки еще не начались. Ожидайте.
---
Основное
Сокращенное
LIST
scheme "$first" "$minutes" 10 "$lessons" | write "$folder/zvonok/Основное.ini"
scheme "$first" 30 5 "$lessons" | write "$folder/zvonok/Сокращенное.ini"

printf '%s' '101/102/103/104/201/202/Спортзал/' | iconv -f UTF-8 -t WINDOWS-1251 >"$folder/raspisanie/kab.ini"

for offset in 0 1; do
    date=$(date -d "+$offset day" +%d.%m.%Y)
    printf '%s' "rasp||пример на $date||3||2||5А\$5Б\$||Математика\$101\$Иванова И.И.\$Русский язык\$102\$Петрова А.А., Сидорова В.В.\$|Физкультура\$Спортзал\$Орлов П.П.\$Литература\$102\$Петрова А.А.\$|История\$201/202\$Кузнецов С.С.\$ \$ \$ \$|" \
        | iconv -f UTF-8 -t WINDOWS-1251 >"$folder/raspisanie/$date.ini2"
    write "$folder/menu/$date.ini" <<MENU
<html><head><meta charset="windows-1251"></head><body>
<h2>Меню на $date</h2>
<table border="1"><tr><th>Блюдо</th><th>Выход, г</th><th>Цена, руб.</th></tr>
<tr><td>Каша овсяная</td><td>200</td><td>45</td></tr>
<tr><td>Чай с лимоном</td><td>200</td><td>15</td></tr>
<tr><td>Булочка</td><td>80</td><td>20</td></tr></table>
</body></html>
MENU
done
echo "sample content in $folder"
