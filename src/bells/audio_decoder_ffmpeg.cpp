// FFmpeg's reading of a sound file, for the formats libsndfile cannot read: its libraries are
// loaded on demand and let go a little after the last such file closed.

#include "bells/decoder_source.h"
#include "core/system_error.h"
#include "core/trace.h"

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

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace kk {

namespace {

// A file whose packets keep failing is broken, not merely scratched.
constexpr int kMaxBadPackets = 50;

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

// What the user reads when the installed libraries are not the ones the program was built with.
const QString kFFmpegMismatch =
    QStringLiteral("установленные библиотеки чтения звука (libavcodec.so) не подходят к этой версии программы");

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
            // The user reads what to install; the trace keeps the loader's own words.
            trace(QStringLiteral("sound: FFmpeg: %1").arg(QString::fromLocal8Bit(dlerror())));
            *why = QStringLiteral("для файлов этого вида нужна библиотека %1, она не установлена")
                       .arg(QLatin1String(library.name));
            return nullptr;
        }
    }
#define KK_FFMPEG_RESOLVE(lib, name)                                                                   \
    api->name = reinterpret_cast<decltype(&::name)>(dlsym(api->lib, #name));                           \
    if (!api->name) {                                                                                  \
        trace(QStringLiteral("sound: FFmpeg has no %1").arg(QLatin1String(#name)));                    \
        *why = kFFmpegMismatch;                                                                        \
        return nullptr;                                                                                \
    }
    KK_FFMPEG_FUNCTIONS(KK_FFMPEG_RESOLVE)
#undef KK_FFMPEG_RESOLVE
    if (AV_VERSION_MAJOR(api->avutil_version()) != LIBAVUTIL_VERSION_MAJOR
        || AV_VERSION_MAJOR(api->swresample_version()) != LIBSWRESAMPLE_VERSION_MAJOR
        || AV_VERSION_MAJOR(api->avcodec_version()) != LIBAVCODEC_VERSION_MAJOR
        || AV_VERSION_MAJOR(api->avformat_version()) != LIBAVFORMAT_VERSION_MAJOR) {
        trace(QStringLiteral("sound: FFmpeg's version does not match the program's"));
        *why = kFFmpegMismatch;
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
    // The library's words are English: the trace keeps them, the user reads the program's own.
    trace(QStringLiteral("sound: FFmpeg: %1").arg(QString::fromUtf8(text)));
    if (code < 0 && code > -4096)
        return systemErrorText(-code);  // a system error the library passed on (AVERROR(errno))
    return QStringLiteral("файл поврежден или его формат не читается");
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

namespace {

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
            return fail(why, QStringLiteral("в файле нет звука"));
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            if (int(i) != m_stream)
                m_format->streams[i]->discard = AVDISCARD_ALL;  // cover pictures and the like
        }

        m_codec = f.avcodec_alloc_context3(codec);
        if (!m_codec)
            return fail(why, QStringLiteral("не хватило памяти"));
        rc = f.avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
        if (rc < 0)
            return fail(why, avError(f, rc));
        rc = f.avcodec_open2(m_codec, codec, nullptr);
        if (rc < 0)
            return fail(why, avError(f, rc));
        if (m_codec->sample_rate <= 0)
            return fail(why, QStringLiteral("в файле не указана частота дискретизации"));
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_codec->ch_layout.nb_channels <= 0) {
            const int channels = m_codec->ch_layout.nb_channels > 0 ? m_codec->ch_layout.nb_channels : 1;
            f.av_channel_layout_uninit(&m_codec->ch_layout);
            f.av_channel_layout_default(&m_codec->ch_layout, channels);
        }

        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        rc = f.swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, PcmFormat::kRate, &m_codec->ch_layout,
                                   m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        if (rc < 0 || !m_swr || f.swr_init(m_swr) < 0)
            return fail(why, QStringLiteral("не удалось преобразовать звук"));

        m_packet = f.av_packet_alloc();
        m_frame = f.av_frame_alloc();
        if (!m_packet || !m_frame)
            return fail(why, QStringLiteral("не хватило памяти"));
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
                *error = QStringLiteral("не удалось преобразовать звук");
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
                *error = QStringLiteral("не удалось преобразовать звук");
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

std::unique_ptr<AudioDecoder::Source> openFFmpegSource(const QByteArray &path, QString *reason)
{
    QString why;
    auto api = acquireFFmpeg(&why);
    std::unique_ptr<FFmpegSource> source;
    if (api) {
        source = std::make_unique<FFmpegSource>(std::move(api));
        if (source->open(path, &why))
            return source;
    }
    if (reason)
        *reason = why;
    return nullptr;
}

} // namespace kk
