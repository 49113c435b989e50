#pragma once
// The report a client sends its content server after each boundary and refresh, so that the
// district's status page lists it: one GET whose query carries the computer's name, the program's
// version, whether the clock is synchronised and the bells missed today. A server without the
// page (an nginx site) answers 404, which is no fault.

#include "core/clock_sync.h"

#include <QByteArray>
#include <QString>

namespace kk {

inline constexpr int kReportNameMax = 64;
inline constexpr int kReportVersionMax = 32;

// "/report?name=…&version=…&sync=yes|no|unknown&missed=N": texts cut to what the server
// accepts, control characters dropped, everything percent-encoded; the count kept in 0..1000.
QByteArray statusReportPath(const QString &computerName, const QString &version, ClockSync sync, int missedToday);

} // namespace kk
