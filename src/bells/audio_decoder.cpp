#include "bells/audio_decoder.h"

#include "core/sanitizer.h"

// FFmpeg's headers give the layouts of its structures; its libraries are opened with dlopen, by
// the names Debian 12 gives them, and only while a file that needs them is open.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <samplerate.h>
#include <sndfile.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kk {

namespace {

// A file whose packets keep failing is broken, not merely scratched.
constexpr int kMaxBadPackets = 50;
// Frames read from a file at a time: always the same, so that streaming and decoding whole feed
// the resampler alike and give the same samples.
constexpr int kBlockFrames = 4096;

// ---------------------------------------------------------------- FFmpeg, loaded on demand

#define KK_FFMPEG_FUNCTIONS(X)                                                                          \
    X(avutil, avutil_version) X(avutil, av_strerror) X(avutil, av_log_set_level)                       \
    X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_frame_unref)                       \
    X(avutil, av_dict_set) X(avutil, av_dict_free) X(avutil, av_channel_layout_uninit)                 \
    X(avutil, av_channel_layout_default) X(avutil, av_rescale_rnd)                                     \
    X(swresample, swresample_version) X(swresample, swr_alloc_set_opts2) X(swresample, swr_init)       \
    X(swresample, swr_free) X(swresample, swr_get_delay) X(swresample, swr_convert)                    \
    X(avcodec, avcodec_version) X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_free_context)    \
    X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_send_packet) \
    X(avcodec, avcodec_receive_frame) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free)           \
    X(avcodec, av_packet_unref)                                                                        \
    X(avformat, avformat_version) X(avformat, avformat_open_input) X(avformat, avformat_close_input)   \
    X(avformat, avformat_find_stream_info) X(avformat, av_find_best_stream) X(avformat, av_read_frame)

struct FFmpegApi
{
    void *avutil = nullptr;
    void *swresample = nullptr;
    void *avcodec = nullptr;
    void *avformat = nullptr;
#define KK_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
    KK_FFMPEG_FUNCTIONS(KK_FFMPEG_POINTER)
#undef KK_FFMPEG_POINTER

    FFmpegApi() = default;
    FFmpegApi(const FFmpegApi &) = delete;
    FFmpegApi &operator=(const FFmpegApi &) = delete;
    ~FFmpegApi()
    {
        for (void *handle : {avformat, avcodec, swresample, avutil}) {
            if (handle)
                dlclose(handle);
        }
    }
};

// The one place that knows whether FFmpeg is loaded: each open FFmpeg file holds it, the last
// to close unloads it.
struct FFmpegLibraries
{
    std::mutex mutex;
    std::weak_ptr<const FFmpegApi> loaded;
    // Held a little after the last file closed.
    std::shared_ptr<const FFmpegApi> lingering;
    std::chrono::steady_clock::time_point lingerUntil{};
};

} // namespace

bool ffmpegStaysMapped()
{
    return kAddressSanitized;
}

namespace {

FFmpegLibraries &ffmpegLibraries()
{
    static FFmpegLibraries libraries;
    return libraries;
}

std::shared_ptr<const FFmpegApi> loadFFmpeg(QString *why)
{
    auto api = std::make_shared<FFmpegApi>();
    // The names of the libraries whose layouts the headers describe; another major version
    // would not match them.
    const struct
    {
        void **handle;
        const char *name;
    } libraries[] = {{&api->avutil, "libavutil.so." QT_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
                     {&api->swresample, "libswresample.so." QT_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)},
                     {&api->avcodec, "libavcodec.so." QT_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
                     {&api->avformat, "libavformat.so." QT_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)}};
    for (const auto &library : libraries) {
        *library.handle = dlopen(library.name, RTLD_NOW | RTLD_LOCAL | (ffmpegStaysMapped() ? RTLD_NODELETE : 0));
        if (!*library.handle) {
            *why = QStringLiteral("this kind of file needs FFmpeg (%1), which is not installed")
                       .arg(QLatin1String(library.name));
            return nullptr;
        }
    }
#define KK_FFMPEG_RESOLVE(lib, name)                                                                   \
    api->name = reinterpret_cast<decltype(&::name)>(dlsym(api->lib, #name));                           \
    if (!api->name) {                                                                                  \
        *why = QStringLiteral("FFmpeg has no %1").arg(QLatin1String(#name));                           \
        return nullptr;                                                                                \
    }
    KK_FFMPEG_FUNCTIONS(KK_FFMPEG_RESOLVE)
#undef KK_FFMPEG_RESOLVE
    if (AV_VERSION_MAJOR(api->avutil_version()) != LIBAVUTIL_VERSION_MAJOR
        || AV_VERSION_MAJOR(api->swresample_version()) != LIBSWRESAMPLE_VERSION_MAJOR
        || AV_VERSION_MAJOR(api->avcodec_version()) != LIBAVCODEC_VERSION_MAJOR
        || AV_VERSION_MAJOR(api->avformat_version()) != LIBAVFORMAT_VERSION_MAJOR) {
        *why = QStringLiteral("FFmpeg's version does not match");
        return nullptr;
    }
    // A failure is reported with its reason; FFmpeg's own remarks on damaged files are noise.
    api->av_log_set_level(AV_LOG_FATAL);
    return api;
}

std::shared_ptr<const FFmpegApi> acquireFFmpeg(QString *why)
{
    FFmpegLibraries &libraries = ffmpegLibraries();
    std::lock_guard lock(libraries.mutex);
    if (auto api = libraries.loaded.lock())
        return api;
    auto api = loadFFmpeg(why);
    libraries.loaded = api;
    return api;
}

void lingerFFmpeg(const std::shared_ptr<const FFmpegApi> &api)
{
    FFmpegLibraries &libraries = ffmpegLibraries();
    std::lock_guard lock(libraries.mutex);
    libraries.lingering = api;
    libraries.lingerUntil = std::chrono::steady_clock::now() + std::chrono::seconds(kFFmpegLingerSeconds);
}

QString avError(const FFmpegApi &api, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    api.av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

bool ffmpegLoaded()
{
    FFmpegLibraries &libraries = ffmpegLibraries();
    std::lock_guard lock(libraries.mutex);
    return !libraries.loaded.expired();
}

std::optional<std::chrono::steady_clock::time_point> nextFFmpegRelease()
{
    FFmpegLibraries &libraries = ffmpegLibraries();
    std::lock_guard lock(libraries.mutex);
    if (!libraries.lingering)
        return std::nullopt;
    return libraries.lingerUntil;
}

void releaseIdleFFmpeg(std::chrono::steady_clock::time_point now)
{
    std::shared_ptr<const FFmpegApi> released;
    {
        FFmpegLibraries &libraries = ffmpegLibraries();
        std::lock_guard lock(libraries.mutex);
        if (!libraries.lingering || now < libraries.lingerUntil)
            return;
        released = std::move(libraries.lingering);
    }
    // Unloaded here, outside the lock, unless a file still reads through it.
}

bool statRegularFile(const QByteArray &path, qint64 *size, qint64 *modifiedNs, QString *reason)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) {
        if (reason)
            *reason = path.isEmpty() ? QStringLiteral("no file") : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (reason)
            *reason = S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file");
        return false;
    }
    if (size)
        *size = st.st_size;
    if (modifiedNs)
        *modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

class AudioDecoder::Source
{
public:
    enum class Step { More, End, Failed };
    virtual ~Source() = default;
    // Appends the next samples (possibly none) to `out`; on Failed, `error` says why.
    virtual Step decode(std::vector<int16_t> &out, QString *error) = 0;
    virtual bool isFFmpeg() const = 0;
};

namespace {

int16_t toSample(float value)
{
    return int16_t(std::clamp(std::lrint(double(value) * 32768.0), -32768L, 32767L));
}

// ---------------------------------------------------------------- libsndfile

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
        auto source = std::unique_ptr<SndfileSource>(new SndfileSource(file, info.channels, info.samplerate));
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

    Step decode(std::vector<int16_t> &out, QString *error) override
    {
        if (m_ended)
            return Step::End;
        sf_count_t got = 0;
        if (!m_inputDone) {
            got = sf_readf_float(m_file, m_input.data(), kBlockFrames);
            if (got <= 0) {
                if (sf_error(m_file) != SF_ERR_NO_ERROR) {
                    *error = QString::fromLocal8Bit(sf_strerror(m_file));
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
        data.src_ratio = double(PcmFormat::kRate) / m_rate;
        data.end_of_input = m_inputDone ? 1 : 0;
        while (true) {
            data.data_out = m_output.data();
            data.output_frames = long(m_output.size() / size_t(m_channels));
            if (const int rc = src_process(m_resampler, &data); rc != 0) {
                *error = QString::fromLatin1(src_strerror(rc));
                return Step::Failed;
            }
            append(out, m_output.data(), size_t(data.output_frames_gen));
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
            const int16_t right = m_channels == 2 ? toSample(samples[i * 2 + 1]) : left;
            out.push_back(left);
            out.push_back(right);
        }
    }

    SNDFILE *m_file;
    const int m_channels;
    const int m_rate;
    SRC_STATE *m_resampler = nullptr;
    std::vector<float> m_input;
    std::vector<float> m_output;
    bool m_inputDone = false;
    bool m_ended = false;
};

// ---------------------------------------------------------------- FFmpeg

class FFmpegSource final : public AudioDecoder::Source
{
public:
    explicit FFmpegSource(std::shared_ptr<const FFmpegApi> api) : m_api(std::move(api)), f(*m_api) {}

    ~FFmpegSource() override
    {
        lingerFFmpeg(m_api);
        f.av_frame_free(&m_frame);
        f.av_packet_free(&m_packet);
        f.swr_free(&m_swr);
        f.avcodec_free_context(&m_codec);
        f.avformat_close_input(&m_format);
    }

    bool open(const QByteArray &path, QString *why)
    {
        // "file:" keeps a name with a colon from being read as a protocol; the whitelist keeps a
        // playlist inside a file from opening anything but local files.
        AVDictionary *options = nullptr;
        f.av_dict_set(&options, "protocol_whitelist", "file", 0);
        const QByteArray url = QByteArrayLiteral("file:") + path;
        int rc = f.avformat_open_input(&m_format, url.constData(), nullptr, &options);
        f.av_dict_free(&options);
        if (rc < 0)
            return fail(why, avError(f, rc));
        rc = f.avformat_find_stream_info(m_format, nullptr);
        if (rc < 0)
            return fail(why, avError(f, rc));
        const AVCodec *codec = nullptr;
        m_stream = f.av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return fail(why, QStringLiteral("no sound in the file"));
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            if (int(i) != m_stream)
                m_format->streams[i]->discard = AVDISCARD_ALL;  // cover pictures and the like
        }

        m_codec = f.avcodec_alloc_context3(codec);
        if (!m_codec)
            return fail(why, QStringLiteral("out of memory"));
        rc = f.avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
        if (rc < 0)
            return fail(why, avError(f, rc));
        rc = f.avcodec_open2(m_codec, codec, nullptr);
        if (rc < 0)
            return fail(why, avError(f, rc));
        if (m_codec->sample_rate <= 0)
            return fail(why, QStringLiteral("no sample rate"));
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_codec->ch_layout.nb_channels <= 0) {
            const int channels = m_codec->ch_layout.nb_channels > 0 ? m_codec->ch_layout.nb_channels : 1;
            f.av_channel_layout_uninit(&m_codec->ch_layout);
            f.av_channel_layout_default(&m_codec->ch_layout, channels);
        }

        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        rc = f.swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, PcmFormat::kRate, &m_codec->ch_layout,
                                   m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        if (rc < 0 || !m_swr || f.swr_init(m_swr) < 0)
            return fail(why, QStringLiteral("cannot convert the sound"));

        m_packet = f.av_packet_alloc();
        m_frame = f.av_frame_alloc();
        if (!m_packet || !m_frame)
            return fail(why, QStringLiteral("out of memory"));
        return true;
    }

    Step decode(std::vector<int16_t> &out, QString *error) override
    {
        if (m_ended)
            return Step::End;
        if (m_inputDone) {
            // Whatever the resampler still holds.
            m_ended = true;
            if (!convert(out, nullptr)) {
                *error = QStringLiteral("cannot convert the sound");
                return Step::Failed;
            }
            return Step::End;
        }
        // Drain what the decoder holds first.
        int rc = f.avcodec_receive_frame(m_codec, m_frame);
        if (rc == 0) {
            const bool ok = convert(out, m_frame);
            f.av_frame_unref(m_frame);
            if (!ok) {
                *error = QStringLiteral("cannot convert the sound");
                return Step::Failed;
            }
            return Step::More;
        }
        if (rc == AVERROR_EOF) {
            m_inputDone = true;
            return Step::More;
        }
        if (rc != AVERROR(EAGAIN)) {
            if (++m_badPackets > kMaxBadPackets) {
                *error = avError(f, rc);
                return Step::Failed;
            }
            return Step::More;
        }
        rc = f.av_read_frame(m_format, m_packet);
        if (rc < 0) {
            // End of the input (or a read error, which ends it as well): flush the decoder.
            f.avcodec_send_packet(m_codec, nullptr);
            return Step::More;
        }
        if (m_packet->stream_index == m_stream) {
            rc = f.avcodec_send_packet(m_codec, m_packet);
            if (rc < 0 && rc != AVERROR(EAGAIN) && ++m_badPackets > kMaxBadPackets) {
                f.av_packet_unref(m_packet);
                *error = avError(f, rc);
                return Step::Failed;
            }
        }
        f.av_packet_unref(m_packet);
        return Step::More;
    }

    bool isFFmpeg() const override { return true; }

private:
    bool fail(QString *why, const QString &text)
    {
        *why = text;
        return false;
    }

    bool convert(std::vector<int16_t> &out, const AVFrame *frame)
    {
        const int64_t delay = f.swr_get_delay(m_swr, PcmFormat::kRate);
        const int inFrames = frame ? frame->nb_samples : 0;
        const int inRate = frame && frame->sample_rate > 0 ? frame->sample_rate : m_codec->sample_rate;
        const int capacity = int(f.av_rescale_rnd(delay + inFrames, PcmFormat::kRate, inRate, AV_ROUND_UP)) + 256;
        const size_t old = out.size();
        out.resize(old + size_t(capacity) * PcmFormat::kChannels);
        uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(out.data() + old)};
        const int got = f.swr_convert(m_swr, outPlanes, capacity,
                                      frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inFrames);
        if (got < 0) {
            out.resize(old);
            return false;
        }
        out.resize(old + size_t(got) * PcmFormat::kChannels);
        return true;
    }

    // Declared first: the libraries stay loaded until everything below is freed.
    const std::shared_ptr<const FFmpegApi> m_api;
    const FFmpegApi &f;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    SwrContext *m_swr = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_stream = -1;
    int m_badPackets = 0;
    bool m_inputDone = false;  // the decoder has given its last frame
    bool m_ended = false;
};

} // namespace

// ---------------------------------------------------------------- AudioDecoder

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::usesFFmpeg() const
{
    return m_source && m_source->isFFmpeg();
}

bool AudioDecoder::open(const QByteArray &path, QString *reason, DecoderChoice choice)
{
    m_source.reset();
    m_atEnd = m_producedAny = false;
    m_pending.clear();
    m_pendingOffset = 0;
    m_error.clear();

    auto fail = [&](const QString &why) {
        m_error = why;
        if (reason)
            *reason = why;
        m_source.reset();
        return false;
    };

    qint64 size = 0;
    QString why;
    if (!statRegularFile(path, &size, nullptr, &why))
        return fail(why);
    if (size == 0)
        return fail(QStringLiteral("empty file"));

    if (choice == DecoderChoice::Auto) {
        if (auto source = SndfileSource::open(path)) {
            m_source = std::move(source);
            return true;
        }
    }
    auto api = acquireFFmpeg(&why);
    if (!api)
        return fail(why);
    auto source = std::make_unique<FFmpegSource>(std::move(api));
    if (!source->open(path, &why))
        return fail(why);
    m_source = std::move(source);
    return true;
}

// Decodes until some samples are pending or the file has ended; false on a failure.
bool AudioDecoder::decodeMore()
{
    // Drop what has been read already before growing.
    if (m_pendingOffset > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(m_pendingOffset));
        m_pendingOffset = 0;
    }
    while (m_pending.empty() && !m_atEnd) {
        QString why;
        const Source::Step step = m_source->decode(m_pending, &why);
        if (!m_pending.empty())
            m_producedAny = true;
        if (step == Source::Step::Failed) {
            m_error = why;
            return false;
        }
        if (step == Source::Step::End) {
            m_atEnd = true;
            if (!m_producedAny) {
                m_error = QStringLiteral("no sound could be decoded");
                return false;
            }
        }
    }
    return true;
}

size_t AudioDecoder::read(std::vector<int16_t> &out, size_t maxFrames)
{
    if (!m_source || failed())
        return 0;
    size_t written = 0;
    while (written < maxFrames) {
        if (m_pendingOffset >= m_pending.size()) {
            if (m_atEnd)
                break;
            if (!decodeMore())
                break;
            continue;
        }
        const size_t available = (m_pending.size() - m_pendingOffset) / PcmFormat::kChannels;
        const size_t n = std::min(available, maxFrames - written);
        out.insert(out.end(), m_pending.begin() + qsizetype(m_pendingOffset),
                   m_pending.begin() + qsizetype(m_pendingOffset + n * PcmFormat::kChannels));
        m_pendingOffset += n * PcmFormat::kChannels;
        written += n;
    }
    return written;
}

std::shared_ptr<const DecodedSound> decodeWhole(const QByteArray &path, size_t maxFrames, QString *reason,
                                                DecoderChoice choice)
{
    auto sound = std::make_shared<DecodedSound>();
    sound->path = path;
    if (!statRegularFile(path, &sound->fileSize, &sound->fileModifiedNs, reason))
        return nullptr;
    AudioDecoder decoder;
    if (!decoder.open(path, reason, choice))
        return nullptr;
    constexpr size_t kStep = PcmFormat::kRate;  // a second at a time
    while (!decoder.atEnd() && !decoder.failed()) {
        if (sound->frames() > maxFrames) {
            if (reason)
                *reason = QStringLiteral("too long to hold in memory");
            return nullptr;
        }
        decoder.read(sound->samples, kStep);
    }
    if (decoder.failed()) {
        if (reason)
            *reason = decoder.error();
        return nullptr;
    }
    sound->samples.shrink_to_fit();
    return sound;
}

} // namespace kk
