#include "handshake_listener.h"

#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace kks {

namespace {
const QByteArray kRequest = QByteArrayLiteral("ftmtsMlsy\r\n");
// More than this without a request line is not a client of ours.
constexpr qsizetype kMaxPending = 256;
// Replies a client leaves unread (a legitimate one reads its single reply at once).
constexpr qint64 kMaxUnsent = 4096;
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
        const QString address = socket->peerAddress().toString();
        // A full table lets go of its oldest connection (that address's own first) rather than
        // turn the newcomer away: a client asks once and leaves, so the oldest are the lingerers.
        if (m_perAddress.value(address) >= m_config.maxPerAddress)
            dropOldest(&address);
        if (m_open.size() >= m_config.maxClients)
            dropOldest(nullptr);
        m_open.append({socket, address});
        ++m_perAddress[address];
        serve(socket);
    }
}

void HandshakeListener::serve(QTcpSocket *socket)
{
    socket->setReadBufferSize(kMaxPending + 1);
    // Restarted by a whole request only: a byte now and then does not keep a connection.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->start(m_config.idleSeconds * 1000);
    connect(deadline, &QTimer::timeout, this, [this, socket] { drop(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, deadline] {
        QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
        qsizetype at;
        while ((at = pending.indexOf(kRequest)) >= 0) {
            pending.remove(0, at + kRequest.size());
            // A client that does not read its replies gets no more of them.
            if (socket->bytesToWrite() + m_reply.size() > kMaxUnsent) {
                drop(socket);
                return;
            }
            socket->write(m_reply);
            deadline->start();
            std::fprintf(stderr, "handshake %s\n", qPrintable(socket->peerAddress().toString()));
        }
        if (pending.size() > kMaxPending) {
            drop(socket);
            return;
        }
        socket->setProperty("pending", pending);
    });
}

void HandshakeListener::drop(QTcpSocket *socket)
{
    for (qsizetype i = 0; i < m_open.size(); ++i) {
        if (m_open.at(i).socket != socket)
            continue;
        const QString address = m_open.at(i).address;
        m_open.removeAt(i);
        if (--m_perAddress[address] <= 0)
            m_perAddress.remove(address);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        return;
    }
}

void HandshakeListener::dropOldest(const QString *address)
{
    for (const Client &client : std::as_const(m_open)) {
        if (!address || client.address == *address) {
            drop(client.socket);
            return;
        }
    }
}

} // namespace kks
