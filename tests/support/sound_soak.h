#pragma once
// The soak cycle of the sound engine, one for the soak test and the soak benchmark: load, play and
// stop bells (prepared and cold) with music now and then, each cycle answered within a second.

#include "bells/sound_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QObject>

#include <algorithm>
#include <functional>

namespace kk::testing {

struct SoakResult
{
    int cycles = 0;       // cycles answered
    int failures = 0;     // rings or music that failed
    int unanswered = -1;  // the cycle not answered within a second, or -1
    qint64 worstMs = 0;   // the longest wait for a cycle's ring to start
    qint64 totalMs = 0;
    bool ok() const { return failures == 0 && unanswered < 0; }
};

// Runs `cycles` cycles through `port` over `files`, stopping at the first failure or the first
// cycle not answered within a second. `progress` hears of every 5,000 cycles done.
inline SoakResult runSoak(SoundPort &port, const QList<QByteArray> &files, int cycles,
                          const std::function<void(int done, qint64 ms)> &progress = {})
{
    SoakResult result;
    int started = 0;
    QObject context;
    QObject::connect(&port, &SoundPort::ringStarted, &context, [&] { ++started; });
    QObject::connect(&port, &SoundPort::ringFailed, &context, [&] { ++result.failures; });
    QObject::connect(&port, &SoundPort::musicFailed, &context, [&] { ++result.failures; });

    QElapsedTimer total;
    total.start();
    for (int i = 0; i < cycles; ++i) {
        const QByteArray &f = files[i % files.size()];
        if (i % 2)
            port.prepareRing(f);
        if (i % 5 == 0)
            port.playMusic(files[(i + 1) % files.size()], 10);
        port.ringForBoundary(f, 10, -1, i % 3 == 0);
        QElapsedTimer t;
        t.start();
        while (started <= i && result.failures == 0 && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        result.worstMs = std::max(result.worstMs, t.elapsed());
        if (result.failures > 0)
            break;
        if (started <= i) {
            result.unanswered = i;
            break;
        }
        port.stopRing();
        if (i % 5 == 0)
            port.stopMusic();
        result.cycles = i + 1;
        if (progress && result.cycles % 5000 == 0)
            progress(result.cycles, total.elapsed());
    }
    result.totalMs = total.elapsed();
    return result;
}

} // namespace kk::testing
