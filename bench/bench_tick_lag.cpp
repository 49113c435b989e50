// How far after each wall-clock second the bell clock's tick comes, over a minute of real time,
// beside a plain repeating 1000 ms timer in the same run. Usage: bench_tick_lag [seconds]

#include "bells/second_ticker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Lag of a tick behind the boundary of the second it falls in, in milliseconds.
qint64 lagNow()
{
    return QDateTime::currentMSecsSinceEpoch() % 1000;
}

void report(const char *name, std::vector<qint64> lags)
{
    if (lags.empty()) {
        std::printf("%-28s no ticks\n", name);
        return;
    }
    std::sort(lags.begin(), lags.end());
    const qint64 median = lags[lags.size() / 2];
    std::printf("%-28s ticks %3zu  median lag %4lld ms  worst lag %4lld ms\n", name, lags.size(),
                static_cast<long long>(median), static_cast<long long>(lags.back()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    std::vector<qint64> tickerLags;
    std::vector<qint64> plainLags;

    kk::SecondTicker ticker;
    QObject::connect(&ticker, &kk::SecondTicker::timeout, [&] { tickerLags.push_back(lagNow()); });

    QTimer plain;
    plain.setInterval(1000);
    QObject::connect(&plain, &QTimer::timeout, [&] { plainLags.push_back(lagNow()); });

    ticker.start();
    plain.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    std::printf("Measuring tick lag over %d s of real time...\n", seconds);
    app.exec();

    report("second ticker (re-armed)", tickerLags);
    report("plain 1000 ms timer", plainLags);
    std::printf("goal for the bell clock: median <= 3 ms, worst <= 20 ms\n");
    return 0;
}
