// Feeds arbitrary bytes to the scheme list reader: it must never crash, and a name the list lets
// through must stay a file of the scheme folder.

#include "core/text_file.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = kk::decode1251(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const kk::SchemeListFile list = kk::parseSchemeList(text);
    for (const QString &name : list.names) {
        if (!kk::isUsableSchemeName(name))
            continue;  // left out by the list's load
        const QString path = kk::schemeFilePath(QStringLiteral("/school/local"), name);
        if (QDir::cleanPath(path) != path || !path.startsWith(QStringLiteral("/school/local/"))
            || path.mid(14).contains(u'/') || name.contains(QChar(0)))
            __builtin_trap();
    }
    (void)kk::formatSchemeList(list);
    return 0;
}
