// Feeds arbitrary bytes to the scheme file readers and runs the bell clock over what they read:
// a scheme from a server or a stick must never crash the day.

#include "bells/bell_clock.h"
#include "core/text_file.h"
#include "schemes/scheme_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = kk::decode1251(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    const kk::ClockTable table = kk::readClockTable(text);
    kk::TickInput in;
    in.table = &table;
    in.schemeName = QStringLiteral("Схема");
    // Every weekday at a few moments, with and without lesson zero.
    for (int weekday = 1; weekday <= 7; ++weekday) {
        for (int secs : {0, 8 * 3600, 9 * 3600 + 15 * 60, 12 * 3600 + 59, 23 * 3600 + 59 * 60 + 59}) {
            in.weekday = weekday;
            in.nowSecs = secs;
            in.lessonZero = secs % 2 == 0;
            (void)kk::computeTick(in);
        }
    }

    // What the editor saves from it reads back to the same fields.
    kk::SchemeFields fields = kk::readSchemeFields(text);
    kk::normaliseForSave(fields);
    const QString saved = kk::formatSchemeFields(fields);
    if (kk::formatSchemeFields(kk::readSchemeFields(saved)) != saved)
        __builtin_trap();
    return 0;
}
