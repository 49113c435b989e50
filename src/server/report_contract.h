#pragma once
// The report a client sends its content server after each boundary and refresh, so that the
// district's status page lists it: one GET whose query carries the computer's name, the program's
// version, whether the clock is synchronised and the bells missed today. The client writes it and
// the server reads it with this one contract, so a report one side makes is one the other takes.
// A server without the page (an nginx site) answers 404, which is no fault. Newer clients add the
// computer's own id and secret (so that two computers of one name stay two) and today's misses
// with their times and reasons; a report without them, from an older client, is still read.

#include "core/clock_sync_state.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include <optional>

namespace kk {

inline constexpr char kReportPath[] = "/report";
inline constexpr char kReportNameField[] = "name";
inline constexpr char kReportVersionField[] = "version";
inline constexpr char kReportSyncField[] = "sync";
inline constexpr char kReportMissedField[] = "missed";
inline constexpr char kReportIdField[] = "pc";
inline constexpr char kReportSecretField[] = "key";
inline constexpr char kReportMissesField[] = "misses";

// Lengths in UTF-16 code units, as QString counts them.
inline constexpr int kReportNameMax = 64;
inline constexpr int kReportVersionMax = 32;
inline constexpr int kReportMissedMax = 1000;
// The id and the secret: 128 random bits each, in lower-case hex.
inline constexpr int kReportIdLength = 32;
// Today's misses a report lists at most (the latest), and a reason word's length.
inline constexpr int kReportMissesMax = 50;
inline constexpr int kReportReasonMax = 16;

// One bell of today that did not ring: its time (seconds since midnight, school time) and why, as
// a short word of the contract (see reportReasonText).
struct ReportMiss
{
    int secs = 0;
    QString reason;

    bool operator==(const ReportMiss &) const = default;
};

// What the computer calls itself to the server: empty for an older client.
struct ReportIdentity
{
    QString id;
    QString secret;

    bool operator==(const ReportIdentity &) const = default;
};

struct StatusReport
{
    QString name;     // the computer's name
    QString version;  // the program's version
    ClockSync sync = ClockSync::Unknown;
    int missedToday = 0;
    ReportIdentity identity = {};
    QList<ReportMiss> misses = {};  // empty also from an older client

    bool operator==(const StatusReport &) const = default;
};

// The reason words a client sends; the server shows any other word as «другая причина».
inline constexpr char kReasonNoOutput[] = "output";
inline constexpr char kReasonFile[] = "file";
inline constexpr char kReasonClock[] = "clock";
inline constexpr char kReasonNotRunning[] = "off";
// A reason word in Russian for a page.
QString reportReasonText(const QString &word);

// Misses as the query and the server's database write them: "HH:MM-word,…", the latest
// kReportMissesMax, each word cut to its letters a-z (at most kReportReasonMax); and back, nullopt
// when the text is not of that form.
QString reportMissesText(const QList<ReportMiss> &misses);
std::optional<QList<ReportMiss>> parseReportMisses(const QString &text);

// True for 32 lower-case hex digits, the form of an id and a secret.
bool isReportIdText(const QString &text);

// "yes", "no" or "unknown": the query's word for the clock, also what the server's file keeps.
const char *reportSyncWord(ClockSync sync);
// The clock a word names; nullopt for any other word.
std::optional<ClockSync> reportSyncFromWord(const QString &word);

// "/report?name=…&version=…&sync=yes|no|unknown&missed=N": texts cut to what the server
// accepts, control characters dropped, everything percent-encoded; the count kept in 0..1000.
QByteArray statusReportPath(const QString &computerName, const QString &version, ClockSync sync, int missedToday);
// The same with the identity ("&pc=…&key=…", when it is whole) and the misses
// ("&misses=HH:MM-word,…": the latest kReportMissesMax, words cut to kReportReasonMax of a-z).
QByteArray statusReportPath(const StatusReport &report);

// The report the query's decoded fields make (each nullopt when absent), its texts trimmed; or
// nullopt with `error` when one is missing, too long, holds a control character, or is out of its
// range.
std::optional<StatusReport> parseStatusReport(const std::optional<QString> &name, const std::optional<QString> &version,
                                              const std::optional<QString> &sync, const std::optional<QString> &missed,
                                              QString *error);
// The same from a query's field lookup, with the identity (both fields or neither, each in the id's
// form) and the misses (each "HH:MM-word", at most kReportMissesMax) when present.
using ReportField = std::function<std::optional<QString>(const char *field)>;
std::optional<StatusReport> parseStatusReport(const ReportField &field, QString *error);

} // namespace kk
