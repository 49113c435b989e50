#pragma once
// What the sound engine plays through: a sound server or a device, with one stream for each of
// rings, music and previews. Only the engine's thread calls these; the output tells the engine
// through `wake` when it should look again (room to write, a stream drained, a device came).

#include <QString>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace kk {

enum class Channel { Ring = 0, Music = 1, Preview = 2 };
constexpr int kChannelCount = 3;

class OutputStream
{
public:
    virtual ~OutputStream() = default;
    // Whether the stream can take sound now.
    virtual bool ready() = 0;
    // Frames that may be written now without growing the stream's buffer.
    virtual size_t writableFrames() = 0;
    virtual void write(const int16_t *samples, size_t frames) = 0;
    // Starts playing what has been written (after a stop or a drain).
    virtual void start() = 0;
    // No more sound follows: play out what is queued; drained() says when it has.
    virtual void finish() = 0;
    virtual bool drained() = 0;
    // Silence at once, dropping what is queued.
    virtual void stop() = 0;
    // Sets the loudness of what plays, including what is queued already; false when the output
    // cannot, and the samples have to be scaled as they are written.
    virtual bool setVolume(int percent) = 0;

    // When the first sample written before the last start() left for the output, by the output's
    // own timing. Pending while it is being found out (the output wakes the engine when it is
    // known); Unknown when the output cannot tell.
    enum class Onset { Pending, Known, Unknown };
    virtual Onset onset(std::chrono::steady_clock::time_point *at)
    {
        (void)at;
        return Onset::Unknown;
    }
};

class AudioOutput
{
public:
    enum class State { Connecting, Ready, Failed };

    virtual ~AudioOutput() = default;
    // Runs on every turn of the engine's loop: follows the connection and the devices.
    virtual void service() = 0;
    virtual State state() const = 0;
    // Null while the stream cannot be used.
    virtual OutputStream *stream(Channel channel) = 0;
    // Whether a person can hear it: a real device, not a null sink.
    virtual bool audible() const = 0;
    virtual QString description() const = 0;
    // How often the engine must look while a stream plays, for outputs that cannot wake it; 0 when
    // `wake` is enough.
    virtual int pollIntervalMs() const = 0;
    // How far ahead of the sound being played a bell may be written, beyond the stream's own
    // buffer, so that a busy machine cannot starve it; 0 when the output takes no more than its
    // buffer holds.
    virtual int writeAheadMs() const = 0;
    // When service() must run again though nothing woke the engine (a retry it put off); the
    // engine sleeps until then or until it is woken. Nothing: `wake` is enough.
    virtual std::optional<std::chrono::steady_clock::time_point> nextServiceAt() const { return std::nullopt; }
    // Whether the engine needs the channel's stream now. An output whose streams cost the
    // server something while they wait (a low latency held for the whole sink) opens a stream
    // only while it is wanted and closes it after; others may keep theirs.
    virtual void setWanted(Channel channel, bool wanted)
    {
        (void)channel;
        (void)wanted;
    }
    // A thread of the output's own that carries the sound written to it to the output (0: none,
    // or not known yet): it is scheduled as the engine's thread is.
    virtual pid_t deliveryThread() const { return 0; }
};

} // namespace kk
