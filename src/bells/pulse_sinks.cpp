// The sound server's sinks followed through its events, and the choice among them.

#include "bells/pulse_sinks.h"

#include "bells/pulse_loop_lock.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <utility>

namespace kk {

PulseSinks::PulseSinks(std::function<void()> wake) : m_wake(std::move(wake)) {}

void PulseSinks::watch(pa_context *context)
{
    m_context = context;
    pa_context_set_subscribe_callback(m_context, &PulseSinks::onEvent, this);
}

void PulseSinks::unwatch()
{
    // Null when watch() never ran or unwatch() already did: then there is nothing to clear.
    if (m_context)
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    m_context = nullptr;
}

void PulseSinks::follow()
{
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    // Subscribed before the first reading, so that a change between the two still brings an event
    // and a new list.
    unrefOperation(pa_context_subscribe(m_context, mask, nullptr, nullptr));
    ask();
}

void PulseSinks::onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
{
    // A device came or went, or the default changed: read the list again.
    static_cast<PulseSinks *>(self)->ask();
}

void PulseSinks::ask()
{
    {
        std::lock_guard guard(m_mutex);
        m_building.clear();
    }
    // Asked before the list, because onServerInfo() neither marks a change nor wakes the engine:
    // the end of the list does both, for the default as well.
    unrefOperation(pa_context_get_server_info(m_context, &PulseSinks::onServerInfo, this));
    unrefOperation(pa_context_get_sink_info_list(m_context, &PulseSinks::onSinkInfo, this));
}

void PulseSinks::onServerInfo(pa_context *, const pa_server_info *info, void *self)
{
    auto *sinks = static_cast<PulseSinks *>(self);
    std::lock_guard guard(sinks->m_mutex);
    // The name is copied, since the server's answer lasts only for this call. A failed answer
    // leaves the default empty.
    sinks->m_defaultSink = info && info->default_sink_name ? QByteArray(info->default_sink_name) : QByteArray();
}

// Called once for each sink with eol 0, then once more to end the list. With two sinks, the calls
// carry 0, 0 and 1: the first two fill m_building, and the third publishes it whole, so the engine
// never sees half a list.
void PulseSinks::onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    auto *sinks = static_cast<PulseSinks *>(self);
    {
        std::lock_guard guard(sinks->m_mutex);
        if (eol == 0 && info) {
            const QByteArray name(info->name ? info->name : "");
            sinks->m_building.push_back({name, QString::fromUtf8(info->description ? info->description : ""),
                                         !isPlaceholderSink(QByteArray(info->driver ? info->driver : ""), name)});
            return;
        }
        // A failed listing (eol < 0) leaves the last known list.
        if (eol > 0)
            sinks->m_sinks = sinks->m_building;
        sinks->m_building.clear();
        // Set after a failed listing too, so that PulseOutput does not stay Connecting for want of
        // a list.
        sinks->m_known = true;
        sinks->m_changed = true;
    }
    // Called with m_mutex released, so the woken engine can take it at once.
    sinks->m_wake();
}

bool PulseSinks::known() const
{
    std::lock_guard guard(m_mutex);
    return m_known;
}

bool PulseSinks::any() const
{
    std::lock_guard guard(m_mutex);
    return !m_sinks.empty();
}

bool PulseSinks::chooseAgain()
{
    std::lock_guard guard(m_mutex);
    if (!m_changed)
        return false;
    m_changed = false;
    // The new choice is kept whatever is returned: if the same sink only becomes audible, the
    // result is false, yet audible() tells the change. Going from sink "a" to "b" gives true.
    const SinkChoice before = std::exchange(m_choice, chooseSink(m_sinks, m_defaultSink));
    // No target: the streams stay where they are.
    return m_choice.name != before.name && !m_choice.name.isEmpty();
}

// Like audible() and description(), this tells the last choice made by chooseAgain(), which may be
// older than the list any() looks at.
QByteArray PulseSinks::target() const
{
    std::lock_guard guard(m_mutex);
    return m_choice.name;
}

bool PulseSinks::audible() const
{
    std::lock_guard guard(m_mutex);
    return m_choice.audible;
}

QString PulseSinks::description() const
{
    std::lock_guard guard(m_mutex);
    return m_choice.description;
}

} // namespace kk
