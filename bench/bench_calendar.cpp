// Times what the bell day does with the calendar at each midnight and each reload: read a
// calendar file of 1,000 entries from disk and plan one day from it. Median and worst of 365
// days, each read afresh. Goal: ≤ 1 ms for read + plan (the median; the worst shows the load).
// A day read or planned wrong is a FAILED line; a missed goal or a failure exits 1.
// Usage: bench_calendar

#include "core/text_file.h"
#include "schemes/calendar.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kk::bench::Judge judge;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        judge.failed("no temporary folder");
        return judge.finish();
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
    for (int day = 0; day < 365; ++day) {
        QElapsedTimer timer;
        timer.start();
        const kk::CalendarFile file = kk::readCalendarFile(path);
        const kk::DayPlan plan = kk::planDay(file.entries, start.addDays(day), schemes[0], schemes);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (file.entries.size() != 1000 || !file.problems.isEmpty() || !plan.entry)
            judge.failed(QStringLiteral("day %1: %2 entries read, %3 problems, %4")
                             .arg(day + 1)
                             .arg(file.entries.size())
                             .arg(file.problemCount)
                             .arg(plan.entry ? QStringLiteral("planned") : QStringLiteral("no entry planned"))
                             .toStdString());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    std::printf("calendar of 1000 entries, read from disk + one day planned, 365 days: worst %.3f ms\n", worst);
    judge.judgeAtMost("calendar read + one day planned, median of 365 days", median, 1, "ms");
    return judge.finish();
}
