// Feeds arbitrary bytes to the calendar reader: it must never crash, every line it keeps must be
// a real entry, and what the writer makes of the entries must read back as the same entries.

#include "core/text_file.h"
#include "schemes/calendar.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = kk::decode1251(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const kk::CalendarFile file = kk::parseCalendar(text);
    for (const kk::CalendarEntry &entry : file.entries) {
        if (!entry.first.isValid() || !entry.last.isValid() || entry.last < entry.first)
            __builtin_trap();
        if (entry.kind == kk::CalendarKind::AsWeekday && (entry.weekday < 1 || entry.weekday > 7))
            __builtin_trap();
        if (entry.kind == kk::CalendarKind::Scheme && entry.scheme.isEmpty())
            __builtin_trap();
    }
    const kk::CalendarFile again = kk::parseCalendar(kk::formatCalendar(file.entries));
    if (!again.problems.isEmpty() || again.entries != file.entries)
        __builtin_trap();
    if (!file.entries.isEmpty())
        (void)kk::planDay(file.entries, file.entries.front().first, QStringLiteral("A"), {QStringLiteral("A")});
    return 0;
}
