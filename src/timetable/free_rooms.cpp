// Free rooms per lesson from the room list and a day's timetable.
#include "timetable/free_rooms.h"

#include <QSet>

#include <algorithm>

namespace kk {

QStringList readRoomList(const QString &text)
{
    QStringList names = text.split(QLatin1Char('/'));
    names.removeLast();  // the text after the last "/", or all of it when there is none
    return names;
}

namespace {

// The rooms that the classes use at a lesson. A room text "/"-enclosed contains "/name/" for a
// name without "/" exactly when the name is one of the text's "/"-separated pieces, so the
// pieces are all a search needs, and a set answers for any number of rooms.
QSet<QString> roomsInUse(const Timetable &day, int lesson)
{
    QSet<QString> used;
    for (const TimetableCell &cell : day.lessons[lesson - 1]) {
        QString rooms = cell.room;
        const qsizetype backslash = rooms.indexOf(QLatin1Char('\\'));
        if (backslash >= 0)
            rooms[backslash] = QLatin1Char('/');
        for (const QString &piece : rooms.split(QLatin1Char('/')))
            used.insert(piece);
    }
    return used;
}

} // namespace

bool roomBusy(const Timetable &day, const QString &room, int lesson)
{
    if (lesson < 1 || lesson > day.lessonCount || room.contains(QLatin1Char('/')))
        return false;
    return roomsInUse(day, lesson).contains(room);
}

QStringList freeRoomsPerLesson(const Timetable &day, const QStringList &rooms)
{
    QStringList result;
    for (int lesson = 1; lesson <= day.lessonCount; ++lesson) {
        const QSet<QString> used = roomsInUse(day, lesson);
        QStringList free;
        for (const QString &room : rooms) {
            if (!used.contains(room))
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
