#pragma once
// Output through a PulseAudio-protocol sound server (PulseAudio itself, or PipeWire's pulse
// layer) on a threaded main loop. Callbacks on the main loop's thread only note what happened and
// wake the engine; the engine's thread does the rest under the main loop's lock.

#include "bells/audio_output.h"

#include <QByteArray>
#include <QString>

#include <pulse/def.h>

#include <array>
#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;
struct pa_sink_info;
struct pa_server_info;
struct pa_mainloop_api;
struct pa_time_event;

namespace kk {

class PulseOutput;

class PulseStream final : public OutputStream
{
public:
    PulseStream(PulseOutput &output, Channel channel);
    ~PulseStream() override;

    bool ready() override;
    size_t writableFrames() override;
    void write(const int16_t *samples, size_t frames) override;
    void start() override;
    void finish() override;
    bool drained() override;
    void stop() override;
    bool setVolume(int percent) override;
    Onset onset(std::chrono::steady_clock::time_point *at) override;

    // Called under the lock.
    bool connect(const char *sinkName);
    pa_stream *handle() const { return m_stream; }
    bool lost() const;

private:
    static void onDrained(pa_stream *s, int success, void *self);
    static void onTiming(pa_stream *s, int success, void *self);
    static void onTimingRetry(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *self);
    void cancelDrain();
    void askForTiming();
    void endOnset(std::optional<std::chrono::steady_clock::time_point> at);

    PulseOutput &m_output;
    Channel m_channel;
    pa_stream *m_stream = nullptr;
    pa_operation *m_drain = nullptr;
    std::atomic<bool> m_drained{false};
    // Bytes written since the stream last held nothing: the server counts what it has taken since
    // then, and a larger count than this is left from a sound cut off.
    uint64_t m_bytesQueued = 0;
    // Finding out when the first sample after start() left for the output (under the loop's lock).
    bool m_measuring = false;
    int m_timingAsks = 0;
    pa_operation *m_timingAsk = nullptr;
    pa_time_event *m_timingRetry = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_onset;
};

class PulseOutput final : public AudioOutput
{
public:
    // Connects at once, without starting a server of its own.
    explicit PulseOutput(std::function<void()> wake);
    ~PulseOutput() override;

    void service() override;
    State state() const override;
    OutputStream *stream(Channel channel) override;
    bool audible() const override;
    QString description() const override;
    int pollIntervalMs() const override { return 0; }
    int writeAheadMs() const override { return 2000; }
    std::optional<std::chrono::steady_clock::time_point> nextServiceAt() const override;
    // The main loop's thread: it sends what the engine writes, and the commands that start it.
    pid_t deliveryThread() const override { return m_loopThread.load(); }
    void setWanted(Channel channel, bool wanted) override { m_wanted[size_t(channel)] = wanted; }

private:
    friend class PulseStream;
    struct Lock;

    static void onContextState(pa_context *c, void *self);
    static void onEvent(pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void onServerInfo(pa_context *c, const pa_server_info *info, void *self);
    static void onSinkInfo(pa_context *c, const pa_sink_info *info, int eol, void *self);
    static void onStreamChange(pa_stream *s, void *self);
    static void onStreamWrite(pa_stream *s, size_t bytes, void *self);
    void askForSinks();
    void chooseSink();
    void teardown();

    std::function<void()> m_wake;
    std::atomic<pid_t> m_loopThread{0};
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    std::array<std::unique_ptr<PulseStream>, kChannelCount> m_streams;
    std::array<std::chrono::steady_clock::time_point, kChannelCount> m_nextStreamTry{};
    // The engine's view: which streams it needs now (all until it says otherwise).
    std::array<bool, kChannelCount> m_wanted{true, true, true};

    // Written by the main loop's callbacks, read by the engine: under m_mutex.
    mutable std::mutex m_mutex;
    State m_state = State::Connecting;
    struct Sink
    {
        QByteArray name;
        QString description;
        bool real = false;
    };
    std::vector<Sink> m_sinksBuilding;
    std::vector<Sink> m_sinks;
    QByteArray m_defaultSink;
    bool m_sinksKnown = false;
    bool m_sinksChanged = false;

    // The engine's view.
    bool m_audible = false;
    QString m_description;
    QByteArray m_target;  // the sink the streams play to; empty: the server's default
};

} // namespace kk
