// Free rooms per lesson from the room list and a day's timetable.
#include "timetable/free_rooms.h"

#include <algorithm>

namespace kk {

QStringList readRoomList(const QString &text)
{
    QStringList names = text.split(QLatin1Char('/'));
    names.removeLast();  // the text after the last "/", or all of it when there is none
    return names;
}

bool roomBusy(const Timetable &day, const QString &room, int lesson)
{
    if (lesson < 1 || lesson > day.lessonCount)
        return false;
    const QString wanted = QLatin1Char('/') + room + QLatin1Char('/');
    for (const TimetableCell &cell : day.lessons[lesson - 1]) {
        QString rooms = cell.room;
        const qsizetype backslash = rooms.indexOf(QLatin1Char('\\'));
        if (backslash >= 0)
            rooms[backslash] = QLatin1Char('/');
        if ((QLatin1Char('/') + rooms + QLatin1Char('/')).contains(wanted))
            return true;
    }
    return false;
}

QStringList freeRoomsPerLesson(const Timetable &day, const QStringList &rooms)
{
    QStringList result;
    for (int lesson = 1; lesson <= day.lessonCount; ++lesson) {
        QStringList free;
        for (const QString &room : rooms) {
            if (!roomBusy(day, room, lesson))
                free.append(room);
        }
        result.append(free.join(QStringLiteral(", ")));
    }
    return result;
}

int freeRoomsColumnWidth(const QStringList &freeRooms)
{
    qsizetype longest = 0;
    for (const QString &text : freeRooms)
        longest = std::max(longest, text.size());
    return int(std::max<qsizetype>(5 * longest + 10, 70));
}

} // namespace kk
