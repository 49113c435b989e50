// Feeds arbitrary text to the reading of a settings cell as a number: any cell content must give
// a number or nothing, never a crash.

#include "core/settings_store.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString number = kk::settingNumber(text);
    bool ok = false;
    if (!number.isEmpty())
        (void)number.toLongLong(&ok);
    return 0;
}
