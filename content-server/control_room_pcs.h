#pragma once
// The control room's page of the district's computers (/admin/pcs): each computer's last report,
// today's misses, and which are silent; and the /status page the clients' credentials open.

#include "pc_registry.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace kks {

struct AdminSession;

// A computer is silent when no report came today, or none for this long during school hours.
inline constexpr int kSilentMinutes = 30;
inline constexpr int kSchoolDayStartHour = 7;
inline constexpr int kSchoolDayEndHour = 19;
inline constexpr int kPcsRefreshSeconds = 60;

namespace pages {
// The page at `now` (UTC; shown in the server's local time). Every value is escaped.
std::string pcs(const AdminSession &session, const std::vector<PcRow> &rows, const QDateTime &now);
std::string pcsStyleSheet();
} // namespace pages

// Why a computer is marked silent at `now`, empty when it is not.
QString silence(const QDateTime &seen, const QDateTime &now);

} // namespace kks
