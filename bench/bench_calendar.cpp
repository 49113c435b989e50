// Times what the bell day does with the calendar at each midnight and each reload: read a
// calendar file of 1,000 entries from disk and plan one day from it. Median and worst of 365
// days, each read afresh. Goal: ≤ 1 ms for read + plan (the median; the worst shows the load).
// Usage: bench_calendar

#include "core/text_file.h"
#include "schemes/calendar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // A district's worth of entries: single days, week-long ranges, swapped days, named schemes.
    QList<kk::CalendarEntry> entries;
    const QDate start(2026, 9, 1);
    for (int i = 0; i < 1000; ++i) {
        kk::CalendarEntry e;
        e.first = start.addDays(i % 365);
        e.last = e.first.addDays(i % 4 == 0 ? 6 : 0);
        e.kind = static_cast<kk::CalendarKind>(i % 3);
        e.weekday = 1 + i % 7;
        e.scheme = QStringLiteral("Схема %1").arg(i % 10);
        e.note = QStringLiteral("Запись %1").arg(i);
        entries.append(e);
    }
    const QString path = kk::calendarPath(dir.path());
    kk::writeCalendarFile(path, entries);
    QStringList schemes;
    for (int i = 0; i < 10; ++i)
        schemes << QStringLiteral("Схема %1").arg(i);

    std::vector<double> ms;
    int failures = 0;
    for (int day = 0; day < 365; ++day) {
        QElapsedTimer timer;
        timer.start();
        const kk::CalendarFile file = kk::readCalendarFile(path);
        const kk::DayPlan plan = kk::planDay(file.entries, start.addDays(day), schemes[0], schemes);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (file.entries.size() != 1000 || !file.problems.isEmpty() || !plan.entry)
            ++failures;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    std::printf("calendar of 1000 entries, read from disk + one day planned, 365 days:\n");
    std::printf("  median %.3f ms, worst %.3f ms; goal <= 1 ms: %s; failed days: %d\n", median, worst,
                median <= 1.0 && failures == 0 ? "met" : "NOT met", failures);
    return failures == 0 ? 0 : 1;
}
