#pragma once
// A line on standard error for each notable event, only when KOLOKORD_TRACE is set.
// End-to-end tests and benchmarks read it; a school's copy prints nothing.

#include <QString>

namespace kk {

bool traceEnabled();
void trace(const QString &event);

} // namespace kk
