#pragma once
// Keeps the bells alive if the GUI thread ever stops. The media backend can, rarely, deadlock
// the GUI thread while it loads a sound file; nothing in the program would then ring again.
// A thread of its own watches for the GUI thread's heartbeat and acts when it stops.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kk {

class Watchdog
{
public:
    // `onHang` runs on the watchdog's thread once the heartbeat has been missing for `limit`.
    Watchdog(std::chrono::milliseconds limit, std::function<void()> onHang);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Called by the GUI thread, at least once a second.
    void beat();

private:
    void run();

    const std::chrono::milliseconds m_limit;
    std::function<void()> m_onHang;
    std::atomic<std::chrono::steady_clock::rep> m_lastBeat;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// What the program does on a hang: frees the one-copy lock `lockPath` and replaces the process
// with a fresh start of the same program in the same folder, which picks the day up again.
void restartProgram(const QString &lockPath);

} // namespace kk
