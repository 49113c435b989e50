// The rule that picks the sound server's sink to play to.

#include "bells/sink_choice.h"

namespace kk {

bool isPlaceholderSink(const QByteArray &driver, const QByteArray &name)
{
    // The driver matches on any part of its text, the name only as a whole.
    return driver.contains("null-sink") || name == "auto_null";
}

SinkChoice chooseSink(const std::vector<SoundSink> &sinks, const QByteArray &defaultSink)
{
    const SoundSink *chosen = nullptr;
    const SoundSink *fallback = nullptr;
    for (const SoundSink &s : sinks) {
        if (s.name == defaultSink)
            fallback = &s;
        // The first real sink holds the place until the default, if real, takes it: of real A, B,
        // C with default B, A gives way to B and C changes nothing.
        if (s.real && (!chosen || s.name == defaultSink))
            chosen = &s;
    }
    if (!chosen)
        chosen = fallback;
    // No sink is real and none bears the default's name.
    if (!chosen)
        return {};
    return {chosen->name, chosen->description, chosen->real};
}

} // namespace kk
