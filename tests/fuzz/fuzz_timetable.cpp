// Feeds arbitrary bytes to the timetable file reader and to what is built from a day (free
// rooms, the copy), which must never crash, leak or allocate without bound.

#include "timetable/free_rooms.h"
#include "timetable/timetable.h"
#include "timetable/timetable_copy.h"

#include <cstddef>
#include <cstdint>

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
        const QStringList free = kk::freeRoomsPerLesson(day, kk::readRoomList(rooms));
        if (int(free.size()) != day.lessonCount)
            __builtin_trap();
        (void)kk::timetableHtml(day);
    } else if (!reading.timetable.lessons.empty()) {
        __builtin_trap();
    }
    return 0;
}
