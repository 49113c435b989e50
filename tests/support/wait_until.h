#pragma once
// Runs the calling thread's event loop until a condition holds, for tests and benchmarks whose
// answers arrive by queued signal from another thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace kk::testing {

// True once done() holds; false after limitMs (a bound against a hang, not a goal). Sleeps in
// short naps between looks rather than spinning, so that the threads under test get the cores.
inline bool waitUntil(const std::function<bool()> &done, int limitMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace kk::testing
