// Feeds arbitrary bytes to the ring journal's reader: it must never crash, and every entry it
// keeps must be one the writer could have written, line for line.

#include "bells/ring_journal.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const kk::JournalEntry &entry : kk::parseJournal(bytes)) {
        const QByteArray line = kk::formatJournalLine(entry);
        const QList<kk::JournalEntry> again = kk::parseJournal(line);
        if (again.size() != 1 || !(again[0] == entry))
            __builtin_trap();
        (void)kk::describeDue(entry);
        (void)kk::describeOutcome(entry);
    }
    return 0;
}
