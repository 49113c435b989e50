// Feeds arbitrary bytes, split into a report's four fields, to the server's check of a report: a
// report it accepts must hold what the contract states (texts trimmed, within their bounds, with no
// character that hides; the count in its range), and the path a client writes of any fields must be
// one the server reads back as accepted, an accepted report unchanged.

#include "file_service.h"
#include "server/report_contract.h"

#include <httplib.h>

#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool hides(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint u) {
        const QChar::Category c = QChar::category(char32_t(u));
        return c == QChar::Other_Control || c == QChar::Other_Format || c == QChar::Separator_Line
               || c == QChar::Separator_Paragraph;
    });
}

bool withinContract(const kk::StatusReport &r)
{
    const auto text = [](const QString &t, int max) {
        return !t.isEmpty() && t == t.trimmed() && t.size() <= max && !hides(t);
    };
    return text(r.name, kk::kReportNameMax) && text(r.version, kk::kReportVersionMax) && r.missedToday >= 0
           && r.missedToday <= kk::kReportMissedMax;
}

// The report the server takes from a GET of `path`: the query split and decoded byte for byte
// as the HTTP library does, then read by the server's own function.
std::optional<kk::StatusReport> serverReads(const QByteArray &path, QString *why)
{
    httplib::Request request;
    for (const QByteArray &pair : path.mid(path.indexOf('?') + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        request.params.emplace(pair.left(eq).toStdString(), QByteArray::fromPercentEncoding(pair.mid(eq + 1)).toStdString());
    }
    return kks::reportOfRequest(request, why);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Fields split at 0xFF, a byte UTF-8 never holds; a field the input does not reach is absent.
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\xff');
    std::optional<QString> fields[4];
    for (qsizetype i = 0; i < std::min<qsizetype>(4, parts.size()); ++i)
        fields[i] = QString::fromUtf8(parts[i]);

    QString why;
    const std::optional<kk::StatusReport> report = kk::parseStatusReport(fields[0], fields[1], fields[2], fields[3], &why);
    if (report.has_value() != why.isEmpty() || (report && !withinContract(*report)))
        __builtin_trap();

    const QByteArray path = kk::statusReportPath(
        fields[0].value_or(QString()), fields[1].value_or(QString()),
        kk::reportSyncFromWord(fields[2].value_or(QString())).value_or(kk::ClockSync::Unknown),
        fields[3].value_or(QString()).toInt());
    QString again;
    const std::optional<kk::StatusReport> read = serverReads(path, &again);
    if (!read || !withinContract(*read) || (report && !(*read == *report)))
        __builtin_trap();
    return 0;
}
