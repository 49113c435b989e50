// libsndfile's reading of a sound file, resampled with libsamplerate to the engine's rate.

#include "bells/decoder_source.h"
#include "core/trace.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace kk {

namespace {

// Frames read from a file at a time: always the same, so that streaming and decoding whole feed
// the resampler alike and give the same samples.
constexpr int kBlockFrames = 4096;

int16_t toSample(float value)
{
    return int16_t(std::clamp(std::lrint(double(value) * 32768.0), -32768L, 32767L));
}

class SndfileSource final : public AudioDecoder::Source
{
public:
    // Null when libsndfile cannot read the file, or gives more than two channels (FFmpeg mixes
    // those down properly).
    static std::unique_ptr<SndfileSource> open(const QByteArray &path)
    {
        SF_INFO info{};
        SNDFILE *file = sf_open(path.constData(), SFM_READ, &info);
        if (!file)
            return nullptr;
        if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
            sf_close(file);
            return nullptr;
        }
        // From here the source owns the file handle, so the early return below closes it through
        // the destructor.
        auto source = std::unique_ptr<SndfileSource>(new SndfileSource(file, info.channels, info.samplerate));
        // For a file already at the engine's rate m_resampler stays null, which is how decode()
        // knows to copy the samples without converting them.
        if (info.samplerate != PcmFormat::kRate) {
            int error = 0;
            source->m_resampler = src_new(SRC_SINC_FASTEST, info.channels, &error);
            if (!source->m_resampler)
                return nullptr;
        }
        return source;
    }

    ~SndfileSource() override
    {
        if (m_resampler)
            src_delete(m_resampler);
        sf_close(m_file);
    }

    // Each call reads at most one block from the file. Once the input is done, the same path runs
    // with no input frames to bring out what the resampler still holds.
    Step decode(std::vector<int16_t> &out, QString *error) override
    {
        if (m_ended)
            return Step::End;
        sf_count_t got = 0;
        if (!m_inputDone) {
            got = sf_readf_float(m_file, m_input.data(), kBlockFrames);
            if (got <= 0) {
                // A read that gives nothing means either the end or an error; only the library's
                // error state tells them apart.
                if (sf_error(m_file) != SF_ERR_NO_ERROR) {
                    // The library's words are English: the trace keeps them.
                    trace(QStringLiteral("sound: libsndfile: %1").arg(QString::fromLocal8Bit(sf_strerror(m_file))));
                    *error = QStringLiteral("файл поврежден или его формат не читается");
                    return Step::Failed;
                }
                m_inputDone = true;
                got = 0;
            }
        }
        if (!m_resampler) {
            append(out, m_input.data(), size_t(got));
            if (m_inputDone)
                m_ended = true;
            return m_ended ? Step::End : Step::More;
        }
        SRC_DATA data{};
        data.data_in = m_input.data();
        data.input_frames = long(got);
        // Output rate over input rate: a 22050 Hz file gives 2.0, a 48000 Hz file 0.91875.
        data.src_ratio = double(PcmFormat::kRate) / m_rate;
        data.end_of_input = m_inputDone ? 1 : 0;
        while (true) {
            data.data_out = m_output.data();
            data.output_frames = long(m_output.size() / size_t(m_channels));
            if (const int rc = src_process(m_resampler, &data); rc != 0) {
                trace(QStringLiteral("sound: libsamplerate: %1").arg(QString::fromLatin1(src_strerror(rc))));
                *error = QStringLiteral("не удалось преобразовать частоту звука");
                return Step::Failed;
            }
            append(out, m_output.data(), size_t(data.output_frames_gen));
            // One pass may use only part of the block, so the pointer moves on by the frames used,
            // times the channels, and the loop continues with the rest. Dropping the remainder
            // would leave gaps in the sound.
            data.data_in += data.input_frames_used * m_channels;
            data.input_frames -= data.input_frames_used;
            if (data.input_frames > 0)
                continue;
            if (!m_inputDone)
                return Step::More;
            // At the end the resampler gives out what it holds, until it has nothing more.
            if (data.output_frames_gen == 0) {
                m_ended = true;
                return Step::End;
            }
        }
    }

    bool isFFmpeg() const override { return false; }

private:
    // The output buffer holds one resampled block with 64 frames to spare: at 48000 Hz, 4096 ×
    // 44100 / 48000 gives 3763, so 3827 frames. The division by `rate` relies on open() having
    // refused rates of zero or less.
    SndfileSource(SNDFILE *file, int channels, int rate)
        : m_file(file), m_channels(channels), m_rate(rate), m_input(size_t(kBlockFrames) * size_t(channels)),
          m_output((size_t(kBlockFrames) * PcmFormat::kRate / size_t(rate) + 64) * size_t(channels))
    {
    }

    void append(std::vector<int16_t> &out, const float *samples, size_t frames) const
    {
        out.reserve(out.size() + frames * PcmFormat::kChannels);
        for (size_t i = 0; i < frames; ++i) {
            const int16_t left = toSample(samples[i * size_t(m_channels)]);
            // A mono sample goes to both channels, since the output is always stereo.
            const int16_t right = m_channels == 2 ? toSample(samples[i * 2 + 1]) : left;
            out.push_back(left);
            out.push_back(right);
        }
    }

    // Owned: closed in the destructor, so it must not be closed elsewhere once the source exists.
    SNDFILE *m_file;
    const int m_channels;
    const int m_rate;
    SRC_STATE *m_resampler = nullptr;
    std::vector<float> m_input;
    std::vector<float> m_output;
    bool m_inputDone = false;
    bool m_ended = false;
};

} // namespace

// Gives null without a reason; AudioDecoder::open() takes that as the sign to try FFmpeg.
std::unique_ptr<AudioDecoder::Source> openSndfileSource(const QByteArray &path)
{
    return SndfileSource::open(path);
}

} // namespace kk
