#include "handshake_listener.h"

#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace kks {

namespace {
const QByteArray kRequest = QByteArrayLiteral("ftmtsMlsy\r\n");
// More than this without a request line is not a client of ours.
constexpr qsizetype kMaxPending = 256;
} // namespace

QByteArray handshakeReply(int httpPort, const QString &user, const QString &password)
{
    // F0 is empty; F2..F7 and F10 are not read by the clients.
    return QByteArrayLiteral("conec$") + QByteArray::number(httpPort) + QByteArrayLiteral("$0$0$0$0$0$0$")
        + user.toLatin1() + '$' + password.toLatin1() + QByteArrayLiteral("$0$");
}

HandshakeListener::HandshakeListener(const ServerConfig &config, int httpPort, QObject *parent)
    : QObject(parent), m_config(config), m_reply(handshakeReply(httpPort, config.user, config.password))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HandshakeListener::accept);
    m_server.setMaxPendingConnections(128);
}

bool HandshakeListener::listen(QString *error)
{
    const quint16 port = m_config.handshakePort == ServerConfig::kAnyPort ? 0 : static_cast<quint16>(m_config.handshakePort);
    if (m_server.listen(QHostAddress(m_config.listen), port))
        return true;
    *error = QStringLiteral("handshake port %1: %2").arg(m_config.handshakePort).arg(m_server.errorString());
    return false;
}

void HandshakeListener::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_clients >= m_config.maxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_clients;
        socket->setReadBufferSize(kMaxPending + 1);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(m_config.idleSeconds * 1000);
        auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        connect(idle, &QTimer::timeout, socket, drop);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, idle, drop] {
            idle->start();
            QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
            qsizetype at;
            while ((at = pending.indexOf(kRequest)) >= 0) {
                pending.remove(0, at + kRequest.size());
                socket->write(m_reply);
                std::fprintf(stderr, "handshake %s\n", qPrintable(socket->peerAddress().toString()));
            }
            if (pending.size() > kMaxPending) {
                drop();
                return;
            }
            socket->setProperty("pending", pending);
        });
    }
}

} // namespace kks
