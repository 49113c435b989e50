#include "server/link_ports.h"

#include "server/handshake.h"

#include <QTcpSocket>
#include <QTimer>

namespace kk {

TcpHandshakeConnection::TcpHandshakeConnection() : m_socket(std::make_unique<QTcpSocket>())
{
    // Qt's buffer stops one byte past the largest reply, so a flood is seen, never held.
    m_socket->setReadBufferSize(kMaxHandshakeReplyBytes + 1);
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { notifyActivity(); });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, [this] { notifyActivity(); });
}

TcpHandshakeConnection::~TcpHandshakeConnection()
{
    // The socket's end says nothing to a listener that may be half gone.
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
}

bool TcpHandshakeConnection::open(const QString &host, quint16 port, int timeoutMs)
{
    close();
    m_receivedTotal = 0;
    m_socket->connectToHost(host, port);
    if (m_socket->waitForConnected(timeoutMs))
        return true;
    m_socket->abort();
    return false;
}

bool TcpHandshakeConnection::isOpen()
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TcpHandshakeConnection::write(const QByteArray &bytes)
{
    if (!isOpen() || m_socket->write(bytes) != bytes.size())
        return false;
    m_receivedTotal = 0;
    m_socket->flush();
    return isOpen();
}

std::optional<QByteArray> TcpHandshakeConnection::takeReceived(qint64 maxBytes)
{
    // A zero wait takes in what the system holds and notices a connection the server closed.
    if (m_socket->bytesAvailable() <= maxBytes)
        m_socket->waitForReadyRead(0);
    if (m_socket->bytesAvailable() > maxBytes)
        return std::nullopt;
    QByteArray received = m_socket->readAll();
    if (received.isEmpty() && !isOpen())
        return std::nullopt;
    // A reply that arrives in pieces counts whole: more than the largest reply in all is a flood,
    // however the network cut it up.
    m_receivedTotal += received.size();
    if (m_receivedTotal > maxBytes)
        return std::nullopt;
    return received;
}

void TcpHandshakeConnection::close()
{
    m_socket->abort();
}

QtLinkTimer::QtLinkTimer() : m_timer(std::make_unique<QTimer>())
{
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { fire(); });
}

QtLinkTimer::~QtLinkTimer() = default;

void QtLinkTimer::start(int intervalMs)
{
    m_timer->start(intervalMs);
}

void QtLinkTimer::stop()
{
    m_timer->stop();
}

bool QtLinkTimer::isActive() const
{
    return m_timer->isActive();
}

int QtLinkTimer::interval() const
{
    return m_timer->interval();
}

} // namespace kk
