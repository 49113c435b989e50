#pragma once
// This computer's own id and secret for its reports to the district: made once from the system's
// random source and kept in a small file of the program folder, readable by its owner only, so
// that two computers of one name stay two on the district's page and no other can report as this one.

#include "server/report_contract.h"

#include <QString>

namespace kk {

// The identity the file at `path` holds; when it holds none that can be read, a new one is made
// and written there (atomically, owner-only). Should the write fail, the new identity is still
// returned and used until the program ends: the next start makes another, which the server then
// sees as a new computer.
ReportIdentity loadOrMakeIdentity(const QString &path);

} // namespace kk
