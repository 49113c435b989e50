#pragma once
// The reading of one sound file by one library, behind AudioDecoder: libsndfile's for what it can
// read, FFmpeg's (loaded only while needed) for the rest.

#include "bells/audio_decoder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kk {

class AudioDecoder::Source
{
public:
    enum class Step { More, End, Failed };
    virtual ~Source() = default;
    // Appends the next samples (possibly none) to `out`; on Failed, `error` says why.
    virtual Step decode(std::vector<int16_t> &out, QString *error) = 0;
    virtual bool isFFmpeg() const = 0;
};

// Null when libsndfile cannot read the file, or gives more than two channels (FFmpeg mixes
// those down properly).
std::unique_ptr<AudioDecoder::Source> openSndfileSource(const QByteArray &path);
// Null, with the reason, when FFmpeg is not installed or cannot read the file.
std::unique_ptr<AudioDecoder::Source> openFFmpegSource(const QByteArray &path, QString *reason);

} // namespace kk
