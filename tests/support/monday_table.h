#pragma once
// The clock table of the bell day's tests: Monday has lesson 1 8:30-9:15, a break of 10 minutes,
// and lesson 2 9:25-10:10 (the last); the other days have none.

#include "schemes/scheme_file.h"

#include <QDate>

namespace kk::testing {

// The Monday every test of a school day starts on.
inline const QDate kMonday(2026, 12, 14);

inline ClockTable mondayTable()
{
    ClockTable t;
    t(1, 1) = QStringLiteral("8:30");
    t(1, 2) = QStringLiteral("9:15");
    t(1, 3) = QStringLiteral("10");
    t(2, 1) = QStringLiteral("9:25");
    t(2, 2) = QStringLiteral("10:10");
    return t;
}

} // namespace kk::testing
