// How far after each wall-clock second the bell clock's tick comes, over a minute of real time,
// beside a plain repeating 1000 ms timer in the same run. Goals for the bell clock: median lag
// <= 3 ms, worst <= 20 ms; a missed goal or no tick exits 1. Usage: bench_tick_lag [seconds]

#include "bells/second_ticker.h"
#include "bench_judge.h"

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

struct Lags
{
    double median = kk::bench::none;
    double worst = kk::bench::none;
};

Lags summarize(std::vector<qint64> lags)
{
    if (lags.empty())
        return {};
    std::sort(lags.begin(), lags.end());
    return {double(lags[lags.size() / 2]), double(lags.back())};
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

    kk::bench::Judge judge;
    const Lags tickerLag = summarize(tickerLags);
    const Lags plainLag = summarize(plainLags);
    std::printf("ticks: second ticker (re-armed) %zu, plain 1000 ms timer %zu\n", tickerLags.size(), plainLags.size());
    if (tickerLags.empty())
        judge.failed("the second ticker did not tick");
    if (plainLags.empty())
        judge.failed("the plain 1000 ms timer did not tick");
    judge.judgeAtMost("second ticker (re-armed), median lag", tickerLag.median, 3, "ms",
                      kk::bench::Peer{"plain 1000 ms timer", plainLag.median});
    judge.judgeAtMost("second ticker (re-armed), worst lag", tickerLag.worst, 20, "ms",
                      kk::bench::Peer{"plain 1000 ms timer", plainLag.worst});
    return judge.finish();
}
