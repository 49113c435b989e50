// Reads timedate1's NTPSynchronized property asynchronously, so that a slow or absent bus never
// holds the program.

#include "core/clock_sync.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kk {

QString clockSyncText(ClockSync state)
{
    // Without a default label a compiler can warn of a state left out; Unknown and a value outside
    // the enum share the last text.
    switch (state) {
    case ClockSync::Synchronised:
        return QStringLiteral("Часы сверены по сети");
    case ClockSync::NotSynchronised:
        return QStringLiteral("Часы не сверены по сети");
    case ClockSync::Unknown:
        break;
    }
    return QStringLiteral("Сверены ли часы, неизвестно");
}

QString clockSyncAdvice()
{
    return QStringLiteral("Часы компьютера не сверены по сети: звонки могут идти не вовремя. "
                          "Включите сверку времени по сети в настройках даты и времени или обратитесь к администратору.");
}

ClockSyncReader::ClockSyncReader(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
}

// The answer comes through read(): at once when the bus is not connected, otherwise later. A call
// made while one is pending is dropped, and the pending answer serves it.
void ClockSyncReader::refresh()
{
    if (m_asking)
        return;
    if (!m_bus.isConnected()) {
        m_state = ClockSync::Unknown;
        Q_EMIT read(m_state);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"),
                                                      QStringLiteral("/org/freedesktop/timedate1"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.timedate1") << QStringLiteral("NTPSynchronized");
    // Activating timedated can take a moment; the answer is not worth a longer wait.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
    m_asking = true;
    // The reader owns the watcher and is the connection's context, so no answer reaches a reader
    // already destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Cleared before read() is emitted, so that a slot may call refresh() again.
        m_asking = false;
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A timeout arrives as an error. Without the type check a value of another kind could be
        // taken for false and reported as not synchronised.
        if (reply.isError() || reply.value().variant().typeId() != QMetaType::Bool)
            m_state = ClockSync::Unknown;
        else
            m_state = reply.value().variant().toBool() ? ClockSync::Synchronised : ClockSync::NotSynchronised;
        Q_EMIT read(m_state);
    });
}

} // namespace kk
