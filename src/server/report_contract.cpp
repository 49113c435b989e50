// Builds the status report's request path within the server's bounds, and checks the fields the
// server takes from it against the same bounds.
#include "server/report_contract.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace kk {

namespace {

// What shows nothing or moves what follows: controls (C0, DEL, C1), format characters (zero-width
// spaces, direction overrides, the byte-order mark, tags) and line or paragraph separators. A name
// holding one could pass for another on the district's status page.
bool isHidden(char32_t u)
{
    // The choice goes by Unicode category, so an ordinary or no-break space (Separator_Space) is
    // not hidden, while a tab or a line feed is a control and is.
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
    // Whole code points are tested, not UTF-16 units: a tag character lies above U+FFFF and would
    // otherwise be seen only as two surrogates, whose category is not in the list.
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint u) { return isHidden(u); });
}

// Makes any text one that checkText accepts: nothing hidden, at most `max` UTF-16 units and never
// blank.
QString bounded(const QString &text, int max)
{
    QString out;
    for (const uint u : text.toUcs4()) {
        if (!isHidden(u)) {
            const char32_t point = u;
            out += QString::fromUcs4(&point, 1);
        }
    }
    // Trimming comes after the hidden characters are gone, so spaces that stood behind one are
    // trimmed too. The cut may leave a space at the end, which still fits the limit and which
    // parseStatusReport trims.
    out = out.trimmed().left(max);
    // A cut must not leave half of a surrogate pair.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    // checkText refuses a blank field and the whole report with it, so a nameless computer is sent
    // as "?".
    return out.isEmpty() ? QStringLiteral("?") : out;
}

// `error` must not be null; it is written only on a refusal.
bool checkText(const std::optional<QString> &value, const char *field, int maxLength, QString *error)
{
    if (!value || value->trimmed().isEmpty()) {
        *error = QStringLiteral("no %1").arg(QLatin1String(field));
        return false;
    }
    // The length is taken before trimming, so spaces around a name count: 64 letters and one space
    // are refused. Unlike bounded, nothing is mended here.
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
    // Reached for Unknown and also for a value outside the enumeration, so the caller gets a word
    // in every case.
    return "unknown";
}

std::optional<ClockSync> reportSyncFromWord(const QString &word)
{
    // Comparing with what reportSyncWord writes keeps the words in one place. The match is exact:
    // "Yes" or an empty text names no clock.
    for (const ClockSync s : {ClockSync::Synchronised, ClockSync::NotSynchronised, ClockSync::Unknown}) {
        if (word == QLatin1String(reportSyncWord(s)))
            return s;
    }
    return std::nullopt;
}

QString reportReasonText(const QString &word)
{
    if (word == QLatin1String(kReasonNoOutput))
        return QStringLiteral("нет вывода звука");
    if (word == QLatin1String(kReasonFile))
        return QStringLiteral("файл звонка не читается");
    if (word == QLatin1String(kReasonClock))
        return QStringLiteral("часы перескочили время звонка");
    if (word == QLatin1String(kReasonNotRunning))
        return QStringLiteral("программа не работала");
    // This also takes in "other", the word missText writes when a reason has no usable letter.
    return QStringLiteral("другая причина");
}

bool isReportIdText(const QString &text)
{
    // The ranges are spelled out because QChar::isDigit accepts digits of other scripts. What
    // passes is plain ASCII, so statusReportPath can append it without percent-encoding.
    return text.size() == kReportIdLength && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

namespace {

// Must accept every word missText can write; otherwise the server would refuse reports its own
// clients make.
bool isReasonWord(const QString &word)
{
    return !word.isEmpty() && word.size() <= kReportReasonMax
           && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

QString missText(const ReportMiss &miss)
{
    // Characters outside a-z are dropped, not converted: "Disk 2" becomes "isk".
    QString word;
    for (const QChar c : miss.reason) {
        if (c >= u'a' && c <= u'z' && word.size() < kReportReasonMax)
            word += c;
    }
    // An empty word would fail isReasonWord, and one such miss would cost the whole report.
    if (word.isEmpty())
        word = QStringLiteral("other");
    // The clamp keeps the hour at 23 or below, as the parser requires. Seconds within the minute
    // are lost: 30659 gives 08:30, which parseReportMisses reads back as 30600.
    const int secs = std::clamp(miss.secs, 0, 24 * 3600 - 1);
    return QStringLiteral("%1:%2-%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(word);
}

} // namespace

QString reportMissesText(const QList<ReportMiss> &misses)
{
    QStringList entries;
    // With 53 misses the loop starts at index 3 and writes the last 50. These are the latest only
    // if the caller keeps the list in order of time.
    for (qsizetype i = std::max<qsizetype>(0, misses.size() - kReportMissesMax); i < misses.size(); ++i)
        entries << missText(misses.at(i));
    return entries.join(u',');
}

std::optional<QList<ReportMiss>> parseReportMisses(const QString &text)
{
    QList<ReportMiss> out;
    // Splitting an empty text would give one empty entry, which the loop would refuse; no misses
    // is a valid list.
    if (text.isEmpty())
        return out;
    const QStringList entries = text.split(u',');
    if (entries.size() > kReportMissesMax)
        return std::nullopt;
    for (const QString &entry : entries) {
        const qsizetype dash = entry.indexOf(u'-');
        const QString time = entry.left(dash);
        bool hoursOk = false;
        bool minutesOk = false;
        const int hours = time.left(2).toInt(&hoursOk);
        const int minutes = time.mid(3).toInt(&minutesOk);
        // The dash test must come first: only a dash at index 5 guarantees five characters before
        // it, so that at(2) is within the text. "08:30-output" passes with 8, 30 and "output",
        // stored as 30600 seconds. One bad entry refuses the whole list.
        if (dash != 5 || time.at(2) != u':' || !hoursOk || !minutesOk || hours < 0 || hours > 23 || minutes < 0
            || minutes > 59 || !isReasonWord(entry.mid(6)))
            return std::nullopt;
        out.append(ReportMiss{hours * 3600 + minutes * 60, entry.mid(6)});
    }
    return out;
}

QByteArray statusReportPath(const StatusReport &report)
{
    QByteArray path = statusReportPath(report.name, report.version, report.sync, report.missedToday);
    // A malformed identity is left out altogether, since the parser would refuse the whole report
    // for it; without one the report is still read.
    if (isReportIdText(report.identity.id) && isReportIdText(report.identity.secret))
        path += QByteArray("&") + kReportIdField + '=' + report.identity.id.toLatin1() + '&' + kReportSecretField + '='
                + report.identity.secret.toLatin1();
    // The commas and colons are encoded too, as %2C and %3A, so the server must decode the field
    // before parseReportMisses splits it.
    if (!report.misses.isEmpty())
        path += QByteArray("&") + kReportMissesField + '=' + QUrl::toPercentEncoding(reportMissesText(report.misses));
    return path;
}

QByteArray statusReportPath(const QString &computerName, const QString &version, ClockSync sync, int missedToday)
{
    const auto field = [](const char *name) { return QByteArray(name) + '='; };
    // Each text is bounded before it is encoded, because the limits apply to the decoded text. A
    // Cyrillic letter is one unit there but six bytes in the path, so a name of 64 such letters
    // takes 384. Encoding also keeps an "&" in a name from starting a new field.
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
    // A missing field becomes an empty text, which matches no word, so it is refused and not read
    // as Unknown.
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
    // The writer clamps the count, but the reader refuses one out of range: 1000 passes, 1001 does
    // not. A missing count fails the conversion.
    if (!ok || report.missedToday < 0 || report.missedToday > kReportMissedMax) {
        *error = QStringLiteral("%1 is not a count").arg(QLatin1String(kReportMissedField));
        return std::nullopt;
    }
    return report;
}

std::optional<StatusReport> parseStatusReport(const ReportField &field, QString *error)
{
    // The four required fields are judged first, and their error is passed on as it stands; the
    // optional ones are looked up only after that.
    std::optional<StatusReport> report = parseStatusReport(field(kReportNameField), field(kReportVersionField),
                                                           field(kReportSyncField), field(kReportMissedField), error);
    if (!report)
        return std::nullopt;
    const std::optional<QString> id = field(kReportIdField);
    const std::optional<QString> secret = field(kReportSecretField);
    // A field that is present but empty counts as given and then fails the form check.
    if (id || secret) {
        // Half an identity would make a row no later report with both could claim.
        if (!id || !secret || !isReportIdText(*id) || !isReportIdText(*secret)) {
            *error = QStringLiteral("%1 and %2 are not both %3 hex digits")
                         .arg(QLatin1String(kReportIdField), QLatin1String(kReportSecretField))
                         .arg(kReportIdLength);
            return std::nullopt;
        }
        report->identity = ReportIdentity{*id, *secret};
    }
    // An absent list and an empty one both read as no misses. The list is not compared with
    // missedToday, which may be larger, since only the latest 50 are listed.
    std::optional<QList<ReportMiss>> misses = parseReportMisses(field(kReportMissesField).value_or(QString()));
    if (!misses) {
        *error = QStringLiteral("%1 is not a list of HH:MM-word, at most %2")
                     .arg(QLatin1String(kReportMissesField))
                     .arg(kReportMissesMax);
        return std::nullopt;
    }
    report->misses = std::move(*misses);
    return report;
}

} // namespace kk
