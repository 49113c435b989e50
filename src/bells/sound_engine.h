#pragma once
// The sound engine: decoding and output on a thread of its own, driven by posted commands and
// answering with events. It rings the armed bell of the record it shares with its port at that
// bell's moment by the clock it was given, so a busy GUI thread never delays a bell.

#include "bells/armed_ring.h"
#include "bells/audio_decoder.h"
#include "bells/audio_output.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace kk {

class Clock;

struct SoundEvent
{
    enum class Kind { Prepared, Started, Finished, Failed, OutputChanged };
    Kind kind = Kind::Started;
    Channel channel = Channel::Ring;
    QByteArray path;
    QString text;          // the reason of a failure; the output's name
    bool audible = false;  // OutputChanged
    qint64 boundaryMs = -1;  // a ring: the boundary it rang for
    // A ring that started: how late its first sample left for the output after its boundary, by
    // the sound server's own timing; -1 when that is unknown (no boundary, or the output cannot tell).
    qint64 latenessMs = -1;
};

class SoundEngine
{
public:
    struct Options
    {
        // Which outputs may be used; tests switch the device off to see "no output" told.
        bool useSoundServer = true;
        bool useDevice = true;
        // How late an armed bell may still ring: later than this the clock has jumped, and the
        // bell day decides instead.
        qint64 armedLatenessMs = 2000;
        // Which library decodes; tests and benchmarks force FFmpeg to check its path too.
        DecoderChoice decoders = DecoderChoice::Auto;
        // Asks for real-time scheduling of the ringing thread, so that a busy computer does not
        // delay a bell; off to measure what it brings.
        bool realtime = true;
        // Makes the sound server's output (PulseAudio when empty); tests give one that notes
        // what is written. `wake` is what the output calls when the engine should look again.
        std::function<std::unique_ptr<AudioOutput>(std::function<void()> wake)> makeServerOutput;
    };

    // `onEvent` runs on the engine's thread. The clock must outlive the engine. `ring` is the
    // record of the armed bell it rings (one of its own when none is given).
    SoundEngine(const Clock &clock, Options options, std::function<void(const SoundEvent &)> onEvent,
                std::shared_ptr<ArmedRing> ring = nullptr);
    ~SoundEngine();
    SoundEngine(const SoundEngine &) = delete;
    SoundEngine &operator=(const SoundEngine &) = delete;

    // Commands: each returns at once.
    void prepareRing(const QByteArray &path);
    // The record's armed bell changed: the engine looks at it at once.
    void armChanged();
    // Rings now for the boundary `atMs` (-1: none), which the caller has claimed in the record.
    void ring(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic);
    void stopRing();
    void preview(const QByteArray &path, int volumePercent);
    void stopPreview();
    void playMusic(const QByteArray &path, int volumePercent);
    void stopMusic();
    void setMusicVolume(int volumePercent);
    // The clock has changed: look at once whether the armed bell is due.
    void wake();
    // Makes the engine's thread stop answering for `ms` (the watchdog's test).
    void stall(int ms);

    // When the engine last showed it was alive: now while it waits for work (it sleeps until a
    // command, its output or its next deadline wakes it, and has nothing to answer), else the
    // start of its turn or the last command it finished.
    std::chrono::steady_clock::time_point lastHeartbeat() const;
    // Whether the first decision about the output has been made (connected, or nothing answers).
    bool outputKnown() const { return m_outputKnown.load(); }
    bool audible() const { return m_audible.load(); }
    QString outputDescription() const;

    // Lets go of the thread without waiting for it: it stopped answering. It ends by itself if it
    // ever comes back; finished() then says the engine may be deleted.
    void abandon();
    bool finished() const { return m_threadsRunning.load() == 0; }

private:
    struct Prepare { QByteArray path; };
    struct ArmChanged {};
    struct Ring { QByteArray path; int volume; qint64 atMs; bool stopsMusic; };
    struct Stop { Channel channel; };
    struct Play { Channel channel; QByteArray path; int volume; };
    struct Volume { Channel channel; int volume; };
    struct Stall { int ms; };
    struct Prepared { std::shared_ptr<const DecodedSound> sound; };
    using Command = std::variant<Prepare, ArmChanged, Ring, Stop, Play, Volume, Stall, Prepared>;

    struct Playback
    {
        enum class State { Idle, Waiting, Playing, Draining };
        State state = State::Idle;
        QByteArray path;
        int volume = 100;
        qint64 boundaryMs = -1;
        std::shared_ptr<const DecodedSound> memory;
        size_t memoryFrame = 0;
        std::unique_ptr<AudioDecoder> decoder;
        // What was read ahead of the decoder to find a bell's lead-in: played first.
        std::vector<int16_t> head;
        size_t headOffset = 0;
        bool written = false;
        bool started = false;  // the stream was told to play
        OutputStream *stream = nullptr;  // the stream written to
        bool volumeByStream = false;     // the stream applies the volume; samples go as they are
        std::chrono::steady_clock::time_point startedAt{};
        size_t framesWritten = 0;
        // A ring for a boundary is told started once its output says when its first sample left
        // (or cannot say): the lateness goes with it.
        bool startUntold = false;
        qint64 clockAtStartMs = 0;
    };

    // How much is decoded and written at a time.
    static constexpr size_t kChunkFrames = PcmFormat::kRate / 10;
    // A sound waits this long for its output (a server still connecting) before it counts as failed.
    static constexpr auto kOutputWait = std::chrono::seconds(3);
    // How long a started ring waits to be told for its output to say when its first sample left.
    static constexpr auto kOnsetWait = std::chrono::milliseconds(600);

    // Whether a bell decoded into memory is still what its file holds.
    static bool sameFileOnDisk(const DecodedSound &sound);

    void post(Command command);
    void run();
    // `cutOff`: a later command of the same batch stops or replaces what this one would start.
    void handle(Command &command, bool cutOff);
    static bool cutOffLater(const std::deque<Command> &commands, size_t index);
    void startRing(const QByteArray &path, int volume, qint64 atMs, bool stopsMusic, bool cutOff = false);
    void startPlayback(Channel channel, const QByteArray &path, int volume, qint64 boundaryMs);
    void stopPlayback(Channel channel);
    void fail(Channel channel, const QString &reason);
    // Tells that the sound on `channel` started, once its lateness is known, or at once when `now`.
    void tellStarted(Channel channel, bool now);
    void pump(Channel channel);
    size_t fill(Playback &p, std::vector<int16_t> &buffer, size_t frames);
    void checkArmed();
    void serviceOutput();
    // Tells the output which streams are needed now: music always, the bell's from a few seconds
    // before an armed bell until it has rung, the preview's while one plays.
    void tellWanted(AudioOutput &output);
    void loaderRun();
    void askForRealtime(pid_t tid);
    void queueRealtime(pid_t tid);
    // Keeps the prepared bell's samples in memory that cannot be paged out, or lets them go.
    void holdPrepared(bool hold);
    void emitEvent(SoundEvent e);
    std::unique_ptr<AudioOutput> makeServerOutput();
    // How long the loop may sleep before its next deadline; nothing: until it is woken.
    std::optional<std::chrono::milliseconds> nextWait();
    void retryOutputsNow();

    const Clock &m_clock;
    const Options m_options;
    std::function<void(const SoundEvent &)> m_onEvent;
    const std::shared_ptr<ArmedRing> m_ring;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Command> m_commands;
    bool m_woken = false;
    bool m_quit = false;

    // The engine thread's own state.
    std::unique_ptr<AudioOutput> m_output;
    bool m_onDevice = false;  // the output is the device fallback, not a sound server
    std::unique_ptr<AudioOutput> m_serverCandidate;  // a server being tried while there is none
    std::chrono::steady_clock::time_point m_nextServerTry{};
    std::chrono::steady_clock::time_point m_nextDeviceTry{};
    // How long until the next look for a server or the device: doubles while none is found.
    std::chrono::steady_clock::duration m_serverRetry{};
    std::chrono::steady_clock::duration m_deviceRetry{};
    std::array<std::chrono::steady_clock::time_point, kChannelCount> m_waitingSince{};
    std::array<Playback, kChannelCount> m_playbacks;
    // Until when each channel's stream is kept after its sound (see tellWanted).
    std::array<std::chrono::steady_clock::time_point, kChannelCount> m_lingerUntil{};
    std::shared_ptr<const DecodedSound> m_prepared;
    std::vector<int16_t> m_buffer;
    int m_musicVolume = 100;
    bool m_reportedAudible = false;
    QString m_reportedDescription;
    bool m_reportedOnce = false;

    std::atomic<std::chrono::steady_clock::rep> m_heartbeat;
    std::atomic<bool> m_idle{false};  // asleep, waiting for work
    std::atomic<bool> m_outputKnown{false};
    std::atomic<bool> m_audible{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<int> m_threadsRunning{2};
    mutable std::mutex m_descriptionMutex;
    QString m_description;

    // Decoding a bell whole runs beside the engine, so a long file never holds up a ring.
    std::mutex m_loaderMutex;
    std::condition_variable m_loaderCv;
    std::optional<QByteArray> m_loaderJob;
    bool m_loaderQuit = false;
    // Threads that carry a bell (the engine's, its output's) waiting for the real-time request.
    std::vector<pid_t> m_realtimeAsks;
    pid_t m_raisedDelivery = 0;  // the engine thread's: the output thread last asked for

    std::thread m_loader;
    std::thread m_thread;
};

} // namespace kk
