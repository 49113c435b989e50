#include "core/watchdog.h"

#include <QByteArray>
#include <QFile>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kk {

namespace {
std::chrono::steady_clock::rep nowTicks()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// The command line of this process, read at start so nothing needs allocating after a hang.
std::vector<std::string> g_arguments;

void rememberArguments()
{
    if (!g_arguments.empty())
        return;
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &part : cmdline.readAll().split('\0')) {
        if (!part.isEmpty())
            g_arguments.emplace_back(part.constData());
    }
}
} // namespace

Watchdog::Watchdog(std::chrono::milliseconds limit, std::function<void()> onHang)
    : m_limit(limit)
    , m_onHang(std::move(onHang))
    , m_lastBeat(nowTicks())
{
    rememberArguments();
    m_thread = std::thread([this] { run(); });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Watchdog::beat()
{
    m_lastBeat.store(nowTicks(), std::memory_order_relaxed);
}

void Watchdog::run()
{
    pthread_setname_np(pthread_self(), "kk-watchdog");
    // Sleeps until the moment the latest beat would be too old, rather than looking every few
    // seconds: the program idles all day, and each look wakes it. A hang is still seen at `limit`.
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto last = std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_lastBeat.load(std::memory_order_relaxed)));
        if (std::chrono::steady_clock::now() - last >= m_limit) {
            m_onHang();
            beat();  // once per hang, not on every look after it
            continue;
        }
        if (m_wake.wait_until(lock, last + m_limit, [this] { return m_stopping; }))
            return;
    }
}

void restartProgram(const QString &lockPath)
{
    std::fputs("kolokord: the program stopped responding; starting it again\n", stderr);
    const QByteArray lock = QFile::encodeName(lockPath);
    ::unlink(lock.constData());
    if (g_arguments.empty())
        std::_Exit(3);
    std::vector<char *> argv;
    for (std::string &a : g_arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::_Exit(3);  // exec failed: end rather than hang without ringing
}

} // namespace kk
