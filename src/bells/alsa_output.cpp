#include "bells/alsa_output.h"

#include "bells/audio_decoder.h"

#include <alsa/asoundlib.h>

#include <array>
#include <chrono>
#include <mutex>

namespace kk {

namespace {

// The device cannot wake the engine, so the engine looks this often while a sound plays.
constexpr int kPollMs = 10;
constexpr unsigned kLatencyUs = 100000;
// A device that cannot be opened is tried again this often, not on every turn of the engine.
constexpr auto kReopenAfter = std::chrono::seconds(3);

// libasound writes every failed open to stderr, several lines each time; without a device that
// would fill the program's log all day. The failure is reported as "no output" instead.
void quietAlsaError(const char *, int, const char *, int, const char *, ...) {}

snd_pcm_t *openDefault()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&quietAlsaError); });
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, PcmFormat::kChannels,
                           PcmFormat::kRate, 1, kLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

class AlsaStream final : public OutputStream
{
public:
    explicit AlsaStream(snd_pcm_t *pcm) : m_pcm(pcm) {}
    ~AlsaStream() override { snd_pcm_close(m_pcm); }

    bool ready() override { return true; }

    size_t writableFrames() override
    {
        snd_pcm_sframes_t n = snd_pcm_avail_update(m_pcm);
        if (n < 0) {
            snd_pcm_recover(m_pcm, int(n), 1);
            n = snd_pcm_avail_update(m_pcm);
        }
        return n > 0 ? size_t(n) : 0;
    }

    void write(const int16_t *samples, size_t frames) override
    {
        while (frames > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, samples, frames);
            if (n == -EAGAIN)
                return;
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, int(n), 1) < 0)
                    return;
                continue;
            }
            samples += size_t(n) * PcmFormat::kChannels;
            frames -= size_t(n);
        }
    }

    void start() override
    {
        m_finishing = false;
        if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(m_pcm);
    }

    void finish() override
    {
        m_finishing = true;
        start();
        m_finishing = true;
    }

    bool drained() override
    {
        if (!m_finishing)
            return false;
        const snd_pcm_state_t state = snd_pcm_state(m_pcm);
        if (state != SND_PCM_STATE_RUNNING)
            return true;
        snd_pcm_sframes_t delay = 0;
        return snd_pcm_delay(m_pcm, &delay) < 0 || delay <= 0;
    }

    bool setVolume(int) override { return false; }

    void stop() override
    {
        m_finishing = false;
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
    }

private:
    snd_pcm_t *m_pcm;
    bool m_finishing = false;
};

class AlsaOutput final : public AudioOutput
{
public:
    explicit AlsaOutput(snd_pcm_t *first) { m_streams[0] = std::make_unique<AlsaStream>(first); }

    void service() override {}
    State state() const override { return State::Ready; }

    OutputStream *stream(Channel channel) override
    {
        auto &s = m_streams[size_t(channel)];
        // Further channels need a device that mixes (ALSA's "default" usually does); without
        // one, only the bells play.
        auto &next = m_nextTry[size_t(channel)];
        if (!s && std::chrono::steady_clock::now() >= next) {
            if (snd_pcm_t *pcm = openDefault())
                s = std::make_unique<AlsaStream>(pcm);
            else
                next = std::chrono::steady_clock::now() + kReopenAfter;
        }
        return s.get();
    }

    bool audible() const override { return true; }
    QString description() const override { return QStringLiteral("ALSA: default"); }
    int pollIntervalMs() const override { return kPollMs; }
    int writeAheadMs() const override { return 0; }

private:
    std::array<std::unique_ptr<AlsaStream>, kChannelCount> m_streams;
    std::array<std::chrono::steady_clock::time_point, kChannelCount> m_nextTry{};
};

} // namespace

std::unique_ptr<AudioOutput> openDeviceOutput()
{
    snd_pcm_t *pcm = openDefault();
    if (!pcm)
        return nullptr;
    return std::make_unique<AlsaOutput>(pcm);
}

} // namespace kk
