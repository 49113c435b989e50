// Builds the status report's request path within the server's bounds.
#include "server/status_report.h"

#include <QUrl>

#include <algorithm>

namespace kk {

namespace {

QString bounded(const QString &text, int max)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    }
    out = out.trimmed().left(max);
    // A cut must not leave half of a surrogate pair.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("?") : out;
}

} // namespace

QByteArray statusReportPath(const QString &computerName, const QString &version, ClockSync sync, int missedToday)
{
    const char *syncWord = sync == ClockSync::Synchronised ? "yes" : sync == ClockSync::NotSynchronised ? "no" : "unknown";
    return QByteArrayLiteral("/report?name=") + QUrl::toPercentEncoding(bounded(computerName, kReportNameMax))
        + "&version=" + QUrl::toPercentEncoding(bounded(version, kReportVersionMax)) + "&sync=" + syncWord
        + "&missed=" + QByteArray::number(std::clamp(missedToday, 0, 1000));
}

} // namespace kk
