#include "server/server_link.h"

#include "core/text_file.h"
#include "schemes/scheme_list.h"

namespace kk {

const QString ServerLink::kNoServerData = QStringLiteral("Не указаны данные сервера\r\nПроверьте настройки");
const QString ServerLink::kWaiting = QStringLiteral("Ожидание подключения ...\r\nПроверьте настройки");
const QString ServerLink::kNoListOnServer = QStringLiteral("Список звонков отсутствует на сервере");

ServerLink::ServerLink(SchemeList &schemes, std::unique_ptr<HandshakeConnection> connection,
                       std::unique_ptr<LinkTimer> pollTimer, std::unique_ptr<LinkTimer> refreshTimer,
                       FetchLimits limits, QObject *parent)
    : QObject(parent)
    , m_schemes(schemes)
    , m_connection(connection ? std::move(connection) : std::make_unique<TcpHandshakeConnection>())
    , m_poll(pollTimer ? std::move(pollTimer) : std::make_unique<QtLinkTimer>())
    , m_refresh(refreshTimer ? std::move(refreshTimer) : std::make_unique<QtLinkTimer>())
    , m_access(limits)
{
    m_poll->setOnTimeout([this] { pollReply(); });
    m_refresh->setOnTimeout([this] { refresh(); });
    // In server mode every load of the list fetches the schemes it names first.
    m_schemes.setDownloader([this](const QString &folder, const QStringList &names) {
        downloadSchemes(m_access, folder, names, [this](const QString &message) { Q_EMIT writeFailed(message); });
    });
}

ServerLink::~ServerLink()
{
    m_schemes.setDownloader({});
}

void ServerLink::setServer(const ServerAddress &address)
{
    m_server = address;
    m_access.setHost(address.host);
}

bool ServerLink::isConnected() const
{
    return m_connection->isOpen();
}

void ServerLink::applySource(SchemeSource source)
{
    m_source = source;
    Q_EMIT bellsStopped();
    m_refresh->stop();
    if (source == SchemeSource::Local) {
        m_reselect.clear();
        disconnectFromServer();
        m_schemes.setSource(SchemeSource::Local);
        Q_EMIT listEditingEnabled(true);
        Q_EMIT serverCommandsEnabled(false);
        Q_EMIT sourceApplied(source);
        m_schemes.setReselectName(QString());
        m_schemes.load();
        Q_EMIT listLoaded(m_schemes.count());
        return;
    }
    m_schemes.setSource(SchemeSource::Server);
    // Nothing downloaded is shown until the server answers again.
    m_schemes.clear();
    m_haveList = false;
    Q_EMIT listEditingEnabled(false);
    Q_EMIT serverCommandsEnabled(true);
    Q_EMIT sourceApplied(source);
    connectToServer();
}

void ServerLink::refresh()
{
    if (m_bellSoon && m_bellSoon())
        return;  // the timer keeps its interval: the next tick tries again
    m_reselect = m_schemes.activeName();
    Q_EMIT refreshStarting();
    connectToServer();
}

void ServerLink::connectToServer()
{
    if (!m_server.isGiven()) {
        // Only the user can bring the next attempt: no timer is started.
        Q_EMIT statusText(kNoServerData, false);
        return;
    }
    if (!m_connection->isOpen()) {
        // A port that is no port cannot be connected to, and is reported the same way.
        const std::optional<quint16> port = parsePort(m_server.port);
        if (!port || !m_connection->open(m_server.host, *port, kConnectTimeoutMs)) {
            // Schemes downloaded before go on ringing; only without them does the user hear of it.
            if (!m_haveList) {
                Q_EMIT bellsStopped();
                Q_EMIT statusText(kWaiting, true);
            }
            m_refresh->start(kRetryMs);
            return;
        }
    }
    m_refresh->start(kRefreshMs);
    if (!m_poll->isActive())
        m_poll->start(kPollMs);
    sendRequest();
}

void ServerLink::sendRequest()
{
    if (!m_connection->isOpen() || !m_connection->write(handshakeRequest()))
        disconnectFromServer();
}

void ServerLink::disconnectFromServer()
{
    m_poll->stop();
    m_connection->close();
}

void ServerLink::pollReply()
{
    std::optional<QByteArray> received;
    if (m_connection->isOpen())
        received = m_connection->takeReceived(kMaxHandshakeReplyBytes);
    if (!received) {
        // Lost, failed, or flooded past any reply's size.
        disconnectFromServer();
        return;
    }
    // What has arrived is the whole reply; anything else is dropped and the poll goes on.
    const std::optional<HandshakeReply> reply = parseHandshakeReply(*received);
    if (!reply)
        return;

    m_access.setHost(m_server.host);
    m_access.setCredentials(reply->httpPort, reply->user, reply->password);
    // The whole exchange blocks the GUI thread; a server that answers each request just inside
    // its limits must not hold it for eleven of them. What is left over keeps its earlier copy.
    m_access.setDeadline(QDeadlineTimer(kExchangeBudgetMs));
    const FetchResult list = m_access.fetchSchemeList();
    if (list.failed) {
        Q_EMIT bellsStopped();
        Q_EMIT statusText(kNoListOnServer, true);
    } else {
        try {
            storeDownloaded(m_schemes.folder(), QStringLiteral("spisok"), list.body);
            loadList();
        } catch (const FileError &e) {
            Q_EMIT writeFailed(QString::fromUtf8(e.what()));
        }
    }
    m_access.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever));
    // The refresh timer stays armed for the next exchange.
    disconnectFromServer();
}

void ServerLink::loadList()
{
    m_schemes.setSource(SchemeSource::Server);
    m_schemes.setReselectName(m_reselect);
    Q_EMIT bellsStopped();
    m_schemes.load();
    m_haveList = m_schemes.count() > 0;
    Q_EMIT listLoaded(m_schemes.count());
}

} // namespace kk
