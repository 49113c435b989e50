// Builds the status report's request path within the server's bounds, and checks the fields the
// server takes from it against the same bounds.
#include "server/report_contract.h"

#include <QList>
#include <QUrl>

#include <algorithm>

namespace kk {

namespace {

// What shows nothing or moves what follows: controls (C0, DEL, C1), format characters (zero-width
// spaces, direction overrides, the byte-order mark, tags) and line or paragraph separators. A name
// holding one could pass for another on the district's status page.
bool isHidden(char32_t u)
{
    switch (QChar::category(u)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool holdsHidden(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint u) { return isHidden(u); });
}

QString bounded(const QString &text, int max)
{
    QString out;
    for (const uint u : text.toUcs4()) {
        if (!isHidden(u)) {
            const char32_t point = u;
            out += QString::fromUcs4(&point, 1);
        }
    }
    out = out.trimmed().left(max);
    // A cut must not leave half of a surrogate pair.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("?") : out;
}

bool checkText(const std::optional<QString> &value, const char *field, int maxLength, QString *error)
{
    if (!value || value->trimmed().isEmpty()) {
        *error = QStringLiteral("no %1").arg(QLatin1String(field));
        return false;
    }
    if (value->size() > maxLength || holdsHidden(*value)) {
        *error = QStringLiteral("%1 too long or not text").arg(QLatin1String(field));
        return false;
    }
    return true;
}

} // namespace

const char *reportSyncWord(ClockSync sync)
{
    switch (sync) {
    case ClockSync::Synchronised:
        return "yes";
    case ClockSync::NotSynchronised:
        return "no";
    case ClockSync::Unknown:
        break;
    }
    return "unknown";
}

std::optional<ClockSync> reportSyncFromWord(const QString &word)
{
    for (const ClockSync s : {ClockSync::Synchronised, ClockSync::NotSynchronised, ClockSync::Unknown}) {
        if (word == QLatin1String(reportSyncWord(s)))
            return s;
    }
    return std::nullopt;
}

QByteArray statusReportPath(const QString &computerName, const QString &version, ClockSync sync, int missedToday)
{
    const auto field = [](const char *name) { return QByteArray(name) + '='; };
    return QByteArray(kReportPath) + '?' + field(kReportNameField)
        + QUrl::toPercentEncoding(bounded(computerName, kReportNameMax)) + '&' + field(kReportVersionField)
        + QUrl::toPercentEncoding(bounded(version, kReportVersionMax)) + '&' + field(kReportSyncField)
        + reportSyncWord(sync) + '&' + field(kReportMissedField)
        + QByteArray::number(std::clamp(missedToday, 0, kReportMissedMax));
}

std::optional<StatusReport> parseStatusReport(const std::optional<QString> &name, const std::optional<QString> &version,
                                              const std::optional<QString> &sync, const std::optional<QString> &missed,
                                              QString *error)
{
    QString why;
    if (!checkText(name, kReportNameField, kReportNameMax, &why)
        || !checkText(version, kReportVersionField, kReportVersionMax, &why)) {
        *error = why;
        return std::nullopt;
    }
    StatusReport report;
    report.name = name->trimmed();
    report.version = version->trimmed();
    const std::optional<ClockSync> clock = reportSyncFromWord(sync.value_or(QString()));
    if (!clock) {
        *error = QStringLiteral("%1 is not %2, %3 or %4")
                     .arg(QLatin1String(kReportSyncField), QLatin1String(reportSyncWord(ClockSync::Synchronised)),
                          QLatin1String(reportSyncWord(ClockSync::NotSynchronised)),
                          QLatin1String(reportSyncWord(ClockSync::Unknown)));
        return std::nullopt;
    }
    report.sync = *clock;
    bool ok = false;
    report.missedToday = missed.value_or(QString()).toInt(&ok);
    if (!ok || report.missedToday < 0 || report.missedToday > kReportMissedMax) {
        *error = QStringLiteral("%1 is not a count").arg(QLatin1String(kReportMissedField));
        return std::nullopt;
    }
    return report;
}

} // namespace kk
