#pragma once
// A D-Bus daemon of the test's own, so that a stand-in service (the clock's sync state, the
// real-time broker) can be served and asked without the machine's buses.

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kk::testing {

class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // The connections go before their daemon does.
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }

    // Starts the daemon and reads its address; false when it cannot be started.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=unix:dir=") + m_dir.path()});
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000))
            return false;
        while (!m_address.contains('\n') && m_daemon.waitForReadyRead(10000))
            m_address += m_daemon.readAllStandardOutput();
        m_address = m_address.trimmed();
        return !m_address.isEmpty();
    }

    QString address() const { return QString::fromUtf8(m_address); }

    // A connection of its own to this bus, by a name unique within the test.
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(address(), name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
    QStringList m_names;
};

} // namespace kk::testing
