#pragma once
// Output through a PulseAudio-protocol sound server (PulseAudio itself, or PipeWire's pulse
// layer): the connection on a threaded main loop, and the stream of each channel made, remade and
// closed as the engine needs it. Callbacks on the main loop's thread only note what happened and
// wake the engine; the engine's thread does the rest under the main loop's lock.

#include "bells/audio_output.h"
#include "bells/pulse_sinks.h"
#include "bells/pulse_stream.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;

namespace kk {

class PulseOutput final : public AudioOutput
{
public:
    // Connects at once, without starting a server of its own.
    explicit PulseOutput(std::function<void()> wake);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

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
    static void onContextState(pa_context *c, void *self);
    // Under the loop's lock: whether the connection is ready and the sinks are known.
    bool readyToPlay() const;
    void teardown();

    const std::function<void()> m_wake;
    std::atomic<pid_t> m_loopThread{0};
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    PulseSinks m_sinks;
    std::array<std::unique_ptr<PulseStream>, kChannelCount> m_streams;
    std::array<std::chrono::steady_clock::time_point, kChannelCount> m_nextStreamTry{};
    // The engine's view: which streams it needs now (all until it says otherwise).
    std::array<bool, kChannelCount> m_wanted{true, true, true};

    // Written by the main loop's callbacks, read by the engine: under m_mutex.
    mutable std::mutex m_mutex;
    State m_state = State::Connecting;
};

} // namespace kk
