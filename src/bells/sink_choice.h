#pragma once
// Which of the sound server's sinks the sound plays to, and whether anyone hears it there: a rule
// on the list the server gave, without the server.

#include <QByteArray>
#include <QString>

#include <vector>

namespace kk {

// One sink of the server's list.
struct SoundSink
{
    QByteArray name;
    QString description;
    bool real = false;  // a device a person can hear, not a placeholder
};

// The sink chosen: none (an empty name) when the list offers nothing to play to.
struct SinkChoice
{
    QByteArray name;
    QString description;
    bool audible = false;

    bool operator==(const SinkChoice &) const = default;
};

// Whether a sink is a placeholder nobody hears, by its driver and name: PulseAudio's null sink
// (also what it loads when it finds no card), PipeWire's sink for when it has no device.
bool isPlaceholderSink(const QByteArray &driver, const QByteArray &name);

// The server's default sink when a person can hear it, else the first real device (a USB speaker
// plugged in while the default is still a null sink), else the default even though nobody hears
// it, else none.
SinkChoice chooseSink(const std::vector<SoundSink> &sinks, const QByteArray &defaultSink);

} // namespace kk
