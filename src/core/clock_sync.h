#pragma once
// Whether the computer's clock is kept right by the network: read from systemd's timedate1 service
// over D-Bus ("NTPSynchronized"). A system without that service gives "unknown", never "wrong": a
// school's clock may well be kept by other means.

#include "core/clock_sync_state.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kk {

// For the tray's tooltip: «Часы сверены по сети» and the like.
QString clockSyncText(ClockSync state);
// For the message window, once a day when the clock is not synchronised at the first boundary.
QString clockSyncAdvice();

class ClockSyncReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 2000;

    explicit ClockSyncReader(const QDBusConnection &bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    ClockSync state() const { return m_state; }
    // Asks the service without waiting for it; read() follows when it answers, fails or times out.
    void refresh();

Q_SIGNALS:
    void read(kk::ClockSync state);

private:
    QDBusConnection m_bus;
    ClockSync m_state = ClockSync::Unknown;
    bool m_asking = false;
};

} // namespace kk
