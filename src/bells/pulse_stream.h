#pragma once
// One playback stream on the sound server (a bell's, the music's or a preview's): written to,
// started, drained, stopped and turned up or down from the engine's thread, and timed, so that a
// bell knows when its first sample left for the output. Callbacks on the main loop's thread only
// note what happened and wake the engine.

#include "bells/audio_output.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;
struct pa_mainloop_api;
struct pa_time_event;

namespace kk {

class PulseStream final : public OutputStream
{
public:
    // `loop` and `context` outlive the stream; `wake` tells the engine to look again.
    PulseStream(pa_threaded_mainloop *loop, pa_context *context, std::function<void()> wake, Channel channel);
    // Under the loop's lock.
    ~PulseStream() override;
    PulseStream(const PulseStream &) = delete;
    PulseStream &operator=(const PulseStream &) = delete;

    bool ready() override;
    size_t writableFrames() override;
    void write(const int16_t *samples, size_t frames) override;
    void start() override;
    void finish() override;
    bool drained() override;
    void stop() override;
    bool setVolume(int percent) override;
    Onset onset(std::chrono::steady_clock::time_point *at) override;

    // Called under the loop's lock. `sinkName` null: the server's default.
    bool connect(const char *sinkName);
    bool lost() const;
    // A stream that plays goes on playing on `sinkName`; one not ready yet is left alone.
    void moveTo(const QByteArray &sinkName);

private:
    static void onChange(pa_stream *s, void *self);
    static void onWrite(pa_stream *s, size_t bytes, void *self);
    static void onDrained(pa_stream *s, int success, void *self);
    static void onTiming(pa_stream *s, int success, void *self);
    static void onTimingRetry(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *self);
    void cancelDrain();
    void askForTiming();
    void endOnset(std::optional<std::chrono::steady_clock::time_point> at);

    pa_threaded_mainloop *const m_loop;
    pa_context *const m_context;
    const std::function<void()> m_wake;
    const Channel m_channel;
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

} // namespace kk
