// The "HTML Format" clipboard record, built byte for byte.
#include "desktop/html_clipboard.h"

namespace kk {

QByteArray htmlClipboardRecord(const QByteArray &fragment)
{
    if (fragment.size() > kHtmlFragmentMaxSize)
        return {};
    QByteArray record;
    record.reserve(kHtmlRecordHeaderSize + fragment.size() + 2);
    record.append("Version:0.9\r\n"
                  "StartHTML:-1\r\n"
                  "EndHTML:-1\r\n"
                  "StartFragment:000081\r\n"
                  "EndFragment:");
    const qsizetype digitsAt = record.size();
    record.append("000000\r\n");
    record.append(fragment);
    record.append("\r\n");
    // The offset is the whole record's length, the closing line end included.
    const QByteArray digits = QByteArray::number(qlonglong(record.size())).rightJustified(6, '0');
    record.replace(digitsAt, digits.size(), digits);
    return record;
}

QByteArray htmlClipboardBlock(const QString &html)
{
    QByteArray block = htmlClipboardRecord(html.toUtf8());
    if (!block.isEmpty())
        block.append('\0');
    return block;
}

} // namespace kk
