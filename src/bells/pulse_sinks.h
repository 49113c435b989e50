#pragma once
// The sound server's sinks and its default one, read again whenever a device comes or goes or the
// default changes, and the sink chosen from them for the streams, with whether anyone hears it.
// The server's answers arrive on the main loop's thread; the engine's thread chooses.

#include "bells/sink_choice.h"

#include <QByteArray>
#include <QString>

#include <pulse/def.h>

#include <functional>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_server_info;
struct pa_sink_info;

namespace kk {

class PulseSinks
{
public:
    // `wake` tells the engine that a new list has arrived.
    explicit PulseSinks(std::function<void()> wake);
    PulseSinks(const PulseSinks &) = delete;
    PulseSinks &operator=(const PulseSinks &) = delete;

    // Hears the server's events on `context` from now on (before it connects).
    void watch(pa_context *context);
    // Under the loop's lock, before the context goes: no event reaches this any more.
    void unwatch();
    // On the main loop's thread, once the context is ready: asks for the events and the list.
    void follow();

    // Whether a whole list has arrived (it stays known from then on), and whether it has sinks.
    bool known() const;
    bool any() const;
    // Under the loop's lock, on the engine's thread: chooses again when the list or the default
    // changed since the last choice. True when the streams are to move to a new target().
    bool chooseAgain();
    // The sink the streams play to; empty: the server's default.
    QByteArray target() const;
    bool audible() const;
    QString description() const;

private:
    static void onEvent(pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void onServerInfo(pa_context *c, const pa_server_info *info, void *self);
    static void onSinkInfo(pa_context *c, const pa_sink_info *info, int eol, void *self);
    void ask();

    const std::function<void()> m_wake;
    pa_context *m_context = nullptr;

    // Written by the main loop's callbacks (under its lock), read by the engine: under m_mutex.
    mutable std::mutex m_mutex;
    std::vector<SoundSink> m_building;
    std::vector<SoundSink> m_sinks;
    QByteArray m_defaultSink;
    bool m_known = false;
    bool m_changed = false;
    // The engine's choice.
    SinkChoice m_choice;
};

} // namespace kk
