#include "bells/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kk {

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A file whose packets keep failing is broken, not merely scratched.
constexpr int kMaxBadPackets = 50;

} // namespace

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

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder()
{
    close();
}

void AudioDecoder::close()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_swr);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_stream = -1;
}

bool AudioDecoder::open(const QByteArray &path, QString *reason)
{
    // A failure is reported with its reason; FFmpeg's own remarks on damaged files are noise.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    close();
    m_inputDone = m_atEnd = m_producedAny = false;
    m_badPackets = 0;
    m_pending.clear();
    m_pendingOffset = 0;
    m_error.clear();

    auto fail = [&](const QString &why) {
        m_error = why;
        if (reason)
            *reason = why;
        close();
        return false;
    };

    qint64 size = 0;
    QString why;
    if (!statRegularFile(path, &size, nullptr, &why))
        return fail(why);
    if (size == 0)
        return fail(QStringLiteral("empty file"));

    // "file:" keeps a name with a colon from being read as a protocol; the whitelist keeps a
    // playlist inside a file from opening anything but local files.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + path;
    int rc = avformat_open_input(&m_format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(avError(rc));
    rc = avformat_find_stream_info(m_format, nullptr);
    if (rc < 0)
        return fail(avError(rc));
    const AVCodec *codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec)
        return fail(QStringLiteral("no sound in the file"));
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;  // cover pictures and the like
    }

    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec)
        return fail(QStringLiteral("out of memory"));
    rc = avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
    if (rc < 0)
        return fail(avError(rc));
    rc = avcodec_open2(m_codec, codec, nullptr);
    if (rc < 0)
        return fail(avError(rc));
    if (m_codec->sample_rate <= 0)
        return fail(QStringLiteral("no sample rate"));
    if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_codec->ch_layout.nb_channels <= 0) {
        const int channels = m_codec->ch_layout.nb_channels > 0 ? m_codec->ch_layout.nb_channels : 1;
        av_channel_layout_uninit(&m_codec->ch_layout);
        av_channel_layout_default(&m_codec->ch_layout, channels);
    }

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    rc = swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, PcmFormat::kRate, &m_codec->ch_layout,
                             m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
    if (rc < 0 || !m_swr || swr_init(m_swr) < 0)
        return fail(QStringLiteral("cannot convert the sound"));

    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame)
        return fail(QStringLiteral("out of memory"));
    return true;
}

bool AudioDecoder::convert(const AVFrame *frame)
{
    const int64_t delay = swr_get_delay(m_swr, PcmFormat::kRate);
    const int inFrames = frame ? frame->nb_samples : 0;
    const int capacity = int(av_rescale_rnd(delay + inFrames, PcmFormat::kRate,
                                            frame ? frame->sample_rate > 0 ? frame->sample_rate : m_codec->sample_rate
                                                  : m_codec->sample_rate,
                                            AV_ROUND_UP)) + 256;
    // Drop what has been read already before growing.
    if (m_pendingOffset > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + m_pendingOffset);
        m_pendingOffset = 0;
    }
    const size_t old = m_pending.size();
    m_pending.resize(old + size_t(capacity) * PcmFormat::kChannels);
    uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(m_pending.data() + old)};
    const int got = swr_convert(m_swr, outPlanes, capacity, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                inFrames);
    if (got < 0) {
        m_pending.resize(old);
        return false;
    }
    m_pending.resize(old + size_t(got) * PcmFormat::kChannels);
    if (got > 0)
        m_producedAny = true;
    return true;
}

// Decodes until some samples are pending or the file has ended; false on a failure.
bool AudioDecoder::decodeMore()
{
    while (!m_inputDone) {
        // Drain what the decoder holds first.
        int rc = avcodec_receive_frame(m_codec, m_frame);
        if (rc == 0) {
            const bool ok = convert(m_frame);
            av_frame_unref(m_frame);
            if (!ok) {
                m_error = QStringLiteral("cannot convert the sound");
                return false;
            }
            if (m_pending.size() > m_pendingOffset)
                return true;
            continue;
        }
        if (rc == AVERROR_EOF) {
            m_inputDone = true;
            break;
        }
        if (rc != AVERROR(EAGAIN)) {
            if (++m_badPackets > kMaxBadPackets) {
                m_error = avError(rc);
                return false;
            }
            continue;
        }
        rc = av_read_frame(m_format, m_packet);
        if (rc < 0) {
            // End of the input (or a read error, which ends it as well): flush the decoder.
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            rc = avcodec_send_packet(m_codec, m_packet);
            if (rc < 0 && rc != AVERROR(EAGAIN) && ++m_badPackets > kMaxBadPackets) {
                av_packet_unref(m_packet);
                m_error = avError(rc);
                return false;
            }
        }
        av_packet_unref(m_packet);
    }
    // Whatever the resampler still holds.
    if (!m_atEnd) {
        if (!convert(nullptr)) {
            m_error = QStringLiteral("cannot convert the sound");
            return false;
        }
        m_atEnd = true;
        if (!m_producedAny) {
            m_error = QStringLiteral("no sound could be decoded");
            return false;
        }
    }
    return true;
}

size_t AudioDecoder::read(std::vector<int16_t> &out, size_t maxFrames)
{
    if (!m_format || failed())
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
        out.insert(out.end(), m_pending.begin() + m_pendingOffset,
                   m_pending.begin() + m_pendingOffset + n * PcmFormat::kChannels);
        m_pendingOffset += n * PcmFormat::kChannels;
        written += n;
    }
    return written;
}

std::shared_ptr<const DecodedSound> decodeWhole(const QByteArray &path, size_t maxFrames, QString *reason)
{
    auto sound = std::make_shared<DecodedSound>();
    sound->path = path;
    if (!statRegularFile(path, &sound->fileSize, &sound->fileModifiedNs, reason))
        return nullptr;
    AudioDecoder decoder;
    if (!decoder.open(path, reason))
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
