#pragma once
// A private PulseAudio server for tests and benchmarks: a null sink whose monitor is recorded
// with parecord, each sample stamped with the real time it was played, and sound fixtures made
// with ffmpeg. Nothing touches the machine's own sound setup.

#include "bells/sound_port.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kk::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

inline double msBetween(SteadyTime a, SteadyTime b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Stretches of sound as text, relative to `from`, for failure messages.
inline std::string describe(const std::vector<std::pair<SteadyTime, SteadyTime>> &stretches, SteadyTime from)
{
    std::string out;
    for (const auto &s : stretches)
        out += std::to_string(int(msBetween(from, s.first))) + ".." + std::to_string(int(msBetween(from, s.second))) + " ms; ";
    return out;
}

// Runs a program to its end; true when it exits with 0.
inline bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs the event loop until `port` has had the sound server's first answer (at most `limitMs`),
// so that nothing is timed or asserted before the output is known.
inline bool waitForOutput(const SoundPort &port, int limitMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!port.outputKnown() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return port.outputKnown();
}

// A sine tone made with ffmpeg into `path`; the format follows the file's extension.
inline bool makeTone(const QString &path, double seconds, int hz = 1000, int rate = 44100, int channels = 2)
{
    return runTool(QStringLiteral("ffmpeg"),
                   {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    QStringLiteral("sine=frequency=%1:sample_rate=%3:duration=%2").arg(hz).arg(seconds).arg(rate),
                    "-ac", QString::number(channels), path});
}

class SoundServer
{
public:
    static constexpr const char *kSink = "kk_test_sink";

    // `withNullSink` false: a server without any sink at all.
    explicit SoundServer(bool withNullSink = true)
    {
        m_socket = m_dir.path() + QStringLiteral("/native");
        QStringList args{"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
                         "--log-target=stderr", "--log-level=error",
                         QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket)};
        if (withNullSink)
            args << QStringLiteral("--load=module-null-sink sink_name=%1").arg(QLatin1String(kSink));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("pulseaudio"), args);
        if (!m_process.waitForStarted(10000))
            return;
        // Ready when it answers; it may take a moment to open its socket.
        for (int i = 0; i < 200 && !m_ready; ++i) {
            m_ready = pactl({"info"});
            if (!m_ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    ~SoundServer() { stop(); }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
        m_ready = false;
    }

    bool ready() const { return m_ready; }
    QString server() const { return QStringLiteral("unix:") + m_socket; }
    QString dir() const { return m_dir.path(); }

    // This process's clients (the engine) talk to this server from now on.
    void useInThisProcess() const { qputenv("PULSE_SERVER", server().toUtf8()); }

    bool pactl(const QStringList &args, QByteArray *out = nullptr) const
    {
        return runTool(QStringLiteral("pactl"), QStringList{"--server", server()} + args, out, 10000);
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
    bool m_ready = false;
};

// Records a sink's monitor through parecord (mono, 44.1 kHz) and maps each sample to the real
// moment it was played: a sample is never read before it is played, so the earliest
// "arrival minus position" over all reads is when the first sample was played.
class MonitorRecording
{
public:
    static constexpr int kRate = 44100;

    MonitorRecording(const SoundServer &server, const char *sink = SoundServer::kSink)
        : MonitorRecording(server.server().toUtf8(), sink)
    {
    }

    // A sound server the test did not start, by its address ("unix:/…/native").
    MonitorRecording(const QByteArray &serverName, const char *sink)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const QByteArray device = QByteArray(sink) + ".monitor";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execlp("parecord", "parecord", "--server", serverName.constData(), "-d", device.constData(), "--raw",
                     "--format=s16le", "--rate=44100", "--channels=1", "--latency-msec=2", (char *)nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        m_fd = fds[0];
        m_reader = std::thread([this] { read(); });
    }

    ~MonitorRecording() { stop(); }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Blocks (without an event loop) until the recording reaches `until`, or `limitMs` passes.
    bool waitUntilRecorded(SteadyTime until, int limitMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_grew.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
            return m_start && *m_start + sampleDuration(m_samples.size()) >= until;
        });
    }
    // Blocks until a sample louder than `threshold` comes in, or `limitMs` passes.
    bool waitForSound(int threshold, int limitMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_grew.wait_for(lock, std::chrono::milliseconds(limitMs),
                               [&] { return firstLoudLocked(0, threshold).has_value(); });
    }

    // When the first sample louder than `threshold` was played, at or after `from`.
    std::optional<SteadyTime> firstSound(SteadyTime from, int threshold = 1000)
    {
        std::lock_guard lock(m_mutex);
        if (!m_start)
            return std::nullopt;
        const auto index = firstLoudLocked(indexAt(from), threshold);
        if (!index)
            return std::nullopt;
        return *m_start + sampleDuration(*index);
    }
    // When the first sample louder than `threshold`, at or after `from`, came out of the server:
    // the arrival of the piece of recording that holds it. Never earlier than the sound was made,
    // late by at most the recorder's own few milliseconds.
    std::optional<SteadyTime> firstSoundArrival(SteadyTime from, int threshold = 1000)
    {
        std::lock_guard lock(m_mutex);
        if (!m_start)
            return std::nullopt;
        const auto index = firstLoudLocked(indexAt(from), threshold);
        if (!index)
            return std::nullopt;
        const auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), *index,
                                            [](size_t i, const Chunk &c) { return i < c.end; });
        if (chunk == m_chunks.end())
            return std::nullopt;
        return chunk->arrived;
    }
    // Stretches of sound (louder than `threshold`, gaps under `mergeMs` joined), as start and end.
    std::vector<std::pair<SteadyTime, SteadyTime>> sounds(SteadyTime from, int threshold = 1000, int mergeMs = 5)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<SteadyTime, SteadyTime>> out;
        if (!m_start)
            return out;
        const size_t merge = size_t(kRate) * size_t(mergeMs) / 1000;
        std::optional<size_t> begin;
        size_t last = 0;
        for (size_t i = indexAt(from); i < m_samples.size(); ++i) {
            if (std::abs(int(m_samples[i])) <= threshold)
                continue;
            if (begin && i - last > merge) {
                out.push_back({*m_start + sampleDuration(*begin), *m_start + sampleDuration(last)});
                begin.reset();
            }
            if (!begin)
                begin = i;
            last = i;
        }
        if (begin)
            out.push_back({*m_start + sampleDuration(*begin), *m_start + sampleDuration(last)});
        return out;
    }

    // The loudest sample at or after `from` (and before `to`, when given).
    int peak(SteadyTime from, std::optional<SteadyTime> to = std::nullopt)
    {
        std::lock_guard lock(m_mutex);
        int best = 0;
        const size_t end = to ? std::min(m_samples.size(), indexAt(*to)) : m_samples.size();
        for (size_t i = indexAt(from); i < end; ++i)
            best = std::max(best, std::abs(int(m_samples[i])));
        return best;
    }

private:
    static std::chrono::steady_clock::duration sampleDuration(size_t samples)
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(double(samples) / kRate));
    }
    size_t indexAt(SteadyTime t) const
    {
        if (!m_start || t <= *m_start)
            return 0;
        return size_t(std::chrono::duration<double>(t - *m_start).count() * kRate);
    }
    std::optional<size_t> firstLoudLocked(size_t from, int threshold) const
    {
        for (size_t i = from; i < m_samples.size(); ++i) {
            if (std::abs(int(m_samples[i])) > threshold)
                return i;
        }
        return std::nullopt;
    }

    void read()
    {
        std::vector<char> chunk(4096);
        char carry = 0;
        bool hasCarry = false;
        while (true) {
            const ssize_t n = ::read(m_fd, chunk.data(), chunk.size());
            if (n <= 0)
                return;
            const SteadyTime arrived = std::chrono::steady_clock::now();
            std::lock_guard lock(m_mutex);
            size_t i = 0;
            if (hasCarry) {
                m_samples.push_back(int16_t(uint8_t(carry) | (uint8_t(chunk[0]) << 8)));
                hasCarry = false;
                i = 1;
            }
            for (; i + 1 < size_t(n); i += 2)
                m_samples.push_back(int16_t(uint8_t(chunk[i]) | (uint8_t(chunk[i + 1]) << 8)));
            if (i < size_t(n)) {
                carry = chunk[i];
                hasCarry = true;
            }
            m_chunks.push_back({m_samples.size(), arrived});
            const SteadyTime start = arrived - sampleDuration(m_samples.size());
            if (!m_start || start < *m_start)
                m_start = start;
            m_grew.notify_all();
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_grew;
    std::vector<int16_t> m_samples;
    struct Chunk
    {
        size_t end;  // samples recorded up to and with this piece
        SteadyTime arrived;
    };
    std::vector<Chunk> m_chunks;
    std::optional<SteadyTime> m_start;
};

} // namespace kk::testing
