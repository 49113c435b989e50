#pragma once
// The report a client sends its content server after each boundary and refresh, so that the
// district's status page lists it: one GET whose query carries the computer's name, the program's
// version, whether the clock is synchronised and the bells missed today. The client writes it and
// the server reads it with this one contract, so a report one side makes is one the other takes.
// A server without the page (an nginx site) answers 404, which is no fault.

#include "core/clock_sync_state.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kk {

inline constexpr char kReportPath[] = "/report";
inline constexpr char kReportNameField[] = "name";
inline constexpr char kReportVersionField[] = "version";
inline constexpr char kReportSyncField[] = "sync";
inline constexpr char kReportMissedField[] = "missed";

// Lengths in UTF-16 code units, as QString counts them.
inline constexpr int kReportNameMax = 64;
inline constexpr int kReportVersionMax = 32;
inline constexpr int kReportMissedMax = 1000;

struct StatusReport
{
    QString name;     // the computer's name
    QString version;  // the program's version
    ClockSync sync = ClockSync::Unknown;
    int missedToday = 0;

    bool operator==(const StatusReport &) const = default;
};

// "yes", "no" or "unknown": the query's word for the clock, also what the server's file keeps.
const char *reportSyncWord(ClockSync sync);
// The clock a word names; nullopt for any other word.
std::optional<ClockSync> reportSyncFromWord(const QString &word);

// "/report?name=…&version=…&sync=yes|no|unknown&missed=N": texts cut to what the server
// accepts, control characters dropped, everything percent-encoded; the count kept in 0..1000.
QByteArray statusReportPath(const QString &computerName, const QString &version, ClockSync sync, int missedToday);

// The report the query's decoded fields make (each nullopt when absent), its texts trimmed; or
// nullopt with `error` when one is missing, too long, holds a control character, or is out of its
// range.
std::optional<StatusReport> parseStatusReport(const std::optional<QString> &name, const std::optional<QString> &version,
                                              const std::optional<QString> &sync, const std::optional<QString> &missed,
                                              QString *error);

} // namespace kk
