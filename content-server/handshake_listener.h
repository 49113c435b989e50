#pragma once
// The handshake side of the content server: every request line "ftmtsMlsy" CR LF is answered
// with the reply that names the HTTP port and credentials. Clients are bounded in number (in all
// and per address), in what they may send without a request, in the replies they leave unread,
// and in how long they may go without a whole request.

#include "server_config.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace kks {

// "conec", then eleven fields each closed by "$": F1 the HTTP port, F8 the user, F9 the password.
QByteArray handshakeReply(int httpPort, const QString &user, const QString &password);

class HandshakeListener : public QObject
{
    Q_OBJECT
public:
    explicit HandshakeListener(const ServerConfig &config, int httpPort, QObject *parent = nullptr);

    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    int clientCount() const { return static_cast<int>(m_open.size()); }

private:
    struct Client
    {
        QTcpSocket *socket;
        QString address;
    };

    void accept();
    void serve(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    void dropOldest(const QString *address);

    ServerConfig m_config;
    QByteArray m_reply;
    QTcpServer m_server;
    QList<Client> m_open;  // oldest first
    QHash<QString, int> m_perAddress;
};

} // namespace kks
