// Feeds arbitrary bytes to the timetable file reader and to what is built from a day (free
// rooms, the copy), which must never crash, leak or allocate without bound.

#include "timetable/free_rooms.h"
#include "timetable/timetable.h"
#include "timetable/timetable_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {
// The room search in its plain form: the cell's room text, its first backslash read as "/",
// enclosed in "/", holds "/" + room + "/".
bool usedAt(const kk::Timetable &day, const QString &room, int lesson)
{
    for (const kk::TimetableCell &cell : day.lessons[lesson - 1]) {
        QString text = cell.room;
        const qsizetype backslash = text.indexOf(QLatin1Char('\\'));
        if (backslash >= 0)
            text[backslash] = QLatin1Char('/');
        if ((QLatin1Char('/') + text + QLatin1Char('/')).contains(QLatin1Char('/') + room + QLatin1Char('/')))
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first bytes up to a zero byte are a room list, the rest the timetable file.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString rooms = split < 0 ? QString() : QString::fromUtf8(bytes.left(split));
    const QString text = QString::fromUtf8(split < 0 ? bytes : bytes.mid(split + 1));

    const kk::TimetableReading reading = kk::readTimetable(text);
    if (reading.outcome == kk::TimetableReading::Outcome::Read) {
        const kk::Timetable &day = reading.timetable;
        if (int(day.lessons.size()) != day.lessonCount || int(day.classNames.size()) != day.classCount)
            __builtin_trap();
        for (const auto &row : day.lessons) {
            if (int(row.size()) != day.classCount)
                __builtin_trap();
        }
        // The window refuses longer room lists before searching them.
        const QStringList names = kk::readRoomList(rooms);
        if (names.size() <= kk::kMaxRooms) {
            const QStringList free = kk::freeRoomsPerLesson(day, names);
            if (int(free.size()) != day.lessonCount)
                __builtin_trap();
            // A room is listed as free exactly when the plain search finds it unused; checked when
            // the joined lists can be split back into names.
            const bool splittable = std::none_of(names.begin(), names.end(), [](const QString &name) {
                return name.isEmpty() || name.contains(QStringLiteral(", "));
            });
            for (int lesson = 1; splittable && lesson <= day.lessonCount; ++lesson) {
                const QStringList listed = free[lesson - 1].split(QStringLiteral(", "));
                for (const QString &name : names) {
                    if (usedAt(day, name, lesson) == listed.contains(name) || kk::roomBusy(day, name, lesson) != usedAt(day, name, lesson))
                        __builtin_trap();
                }
            }
        }
        (void)kk::timetableHtml(day);
    } else if (!reading.timetable.lessons.empty()) {
        __builtin_trap();
    }
    return 0;
}
