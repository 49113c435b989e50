#include "server/server_link.h"

#include "bells/bell_day.h"

#include "core/text_file.h"
#include "schemes/scheme_list.h"
#include "schemes/scheme_list_file.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace kk {

const QString ServerLink::kNoServerData = QStringLiteral("Не указаны данные сервера\r\nПроверьте настройки");
const QString ServerLink::kWaiting = QStringLiteral("Ожидание подключения ...\r\nПроверьте настройки");
const QString ServerLink::kNoListOnServer = QStringLiteral("Список звонков отсутствует на сервере");
const QString ServerLink::kRunningFromCopy = QStringLiteral("Сервер не отвечает: звонки идут по копии расписания от %1");
const QString ServerLink::kBrokenKept =
    QStringLiteral("Файл «%1» на сервере испорчен: %2. Звонки идут по его последней исправной копии от %3");
const QString ServerLink::kBrokenTaken =
    QStringLiteral("Файл «%1» на сервере испорчен: %2. Исправной копии нет, он принят как есть");

namespace {
const QByteArray kReplyStart = QByteArrayLiteral("conec");
constexpr int kReplyFieldEnds = 11;  // each of the eleven fields is closed by "$"

// Whether `text` may still grow into a reply: it starts with "conec", or with a part of it.
bool mayBeReply(const QByteArray &text)
{
    return text.size() >= kReplyStart.size() ? text.startsWith(kReplyStart) : kReplyStart.startsWith(text);
}

// A reply is whole at its line end or once its last field is closed; the server sends no line end.
bool isWholeReply(const QByteArray &text)
{
    if (!text.startsWith(kReplyStart))
        return false;
    const qsizetype lineEnd = text.indexOf('\n');
    return lineEnd >= 0 || text.count('$') >= kReplyFieldEnds;
}
} // namespace

ServerLink::ServerLink(SchemeList &schemes, const ProgramFolder &folder, std::unique_ptr<HandshakeConnection> connection,
                       std::unique_ptr<LinkTimer> replyTimer, std::unique_ptr<LinkTimer> refreshTimer,
                       FetchLimits limits, QObject *parent)
    : QObject(parent)
    , m_schemes(schemes)
    , m_folder(folder)
    , m_connection(connection ? std::move(connection) : std::make_unique<TcpHandshakeConnection>())
    , m_replyWait(replyTimer ? std::move(replyTimer) : std::make_unique<QtLinkTimer>())
    , m_refresh(refreshTimer ? std::move(refreshTimer) : std::make_unique<QtLinkTimer>())
    , m_access(limits)
    , m_sourceState(folder)
{
    m_connection->setOnActivity([this] { readReply(); });
    m_replyWait->setOnTimeout([this] { replyOverdue(); });
    m_refresh->setOnTimeout([this] { refresh(); });
    connect(&m_access, &ContentAccess::schemeListDownloaded, this, &ServerLink::listDownloaded);
}

ServerLink::~ServerLink()
{
    m_connection->setOnActivity({});
}

void ServerLink::drive(BellDay &day)
{
    connect(this, &ServerLink::bellsStopped, &day, &BellDay::stop);
    connect(this, &ServerLink::statusText, &day, &BellDay::showNoScheme);
    connect(this, &ServerLink::listLoaded, &day, [&day](int count) {
        if (count > 0)
            day.runWithArrows();
    });
}

void ServerLink::setServer(const std::optional<ServerAddress> &address)
{
    m_server = address;
    m_access.setHost(address ? address->host : QString());
}

bool ServerLink::isConnected() const
{
    return m_connection->isOpen();
}

QString ServerLink::listPath() const
{
    return schemeListPath(m_schemes.folder());
}

void ServerLink::applySource(SchemeSource source)
{
    // What a download under way brings was asked for under the source before.
    if (std::exchange(m_download, 0) != 0)
        disconnectFromServer();
    Q_EMIT bellsStopped();
    m_refresh->stop();
    if (source == SchemeSource::Local) {
        m_reselect.clear();
        disconnectFromServer();
        m_sourceState.apply(source);
        m_schemes.useFolder(m_sourceState.folder(), m_sourceState.listEditable());
        Q_EMIT listEditingEnabled(true);
        Q_EMIT serverCommandsEnabled(false);
        m_schemes.setReselectName(QString());
        m_schemes.load();
        Q_EMIT listLoaded(m_schemes.count());
        return;
    }
    m_sourceState.apply(source);
    m_schemes.useFolder(m_sourceState.folder(), m_sourceState.listEditable());
    Q_EMIT listEditingEnabled(false);
    Q_EMIT serverCommandsEnabled(true);
    // A server that is down must not silence the day: the copies downloaded last ring until it
    // answers. Without any, nothing of the other source is offered.
    if (QFileInfo::exists(listPath())) {
        loadList();
    } else {
        m_schemes.clear();
        m_haveList = false;
    }
    connectToServer();
}

void ServerLink::refresh()
{
    if ((m_bellSoon && m_bellSoon()) || m_download != 0)
        return;  // the timer keeps its interval: the next tick tries again
    m_reselect = m_schemes.activeName();
    Q_EMIT refreshStarting();
    connectToServer();
}

void ServerLink::connectToServer()
{
    if (!m_server) {
        // Only the user can bring the next attempt: no timer is started.
        Q_EMIT statusText(kNoServerData, false);
        return;
    }
    if (!m_connection->isOpen()) {
        if (!m_connection->open(m_server->host, m_server->port, kConnectTimeoutMs)) {
            // Without schemes the user hears of it in the strip; with them they go on ringing.
            if (!m_haveList) {
                Q_EMIT bellsStopped();
                Q_EMIT statusText(kWaiting, true);
            }
            notAnswering();
            return;
        }
    }
    m_refresh->start(kRefreshMs);
    sendRequest();
}

void ServerLink::sendRequest()
{
    m_reply.clear();
    if (!m_connection->isOpen() || !m_connection->write(handshakeRequest())) {
        disconnectFromServer();
        return;
    }
    m_replyWait->start(kReplyWaitMs);
}

void ServerLink::disconnectFromServer()
{
    m_replyWait->stop();
    m_reply.clear();
    m_connection->close();
}

void ServerLink::readReply()
{
    // News of a connection no reply is awaited on (a late piece, our own close) is not read.
    if (!m_replyWait->isActive())
        return;
    const std::optional<QByteArray> received = m_connection->takeReceived(kMaxHandshakeReplyBytes);
    if (!received) {
        // Ended, failed, or flooded past any reply's size. A reply the server sent before it
        // closed still counts.
        const QByteArray sent = std::exchange(m_reply, {});
        disconnectFromServer();
        if (sent.startsWith(kReplyStart) && sent.size() <= kMaxHandshakeReplyBytes) {
            exchange(sent);
            return;
        }
        notAnswering();
        return;
    }
    m_reply += *received;
    if (m_reply.size() > kMaxHandshakeReplyBytes) {
        // More than any reply, however it was cut up.
        disconnectFromServer();
        notAnswering();
        return;
    }
    // The reply may arrive in pieces: what cannot become one is dropped up to its line end.
    while (!m_reply.isEmpty() && !mayBeReply(m_reply)) {
        const qsizetype lineEnd = m_reply.indexOf('\n');
        m_reply = lineEnd < 0 ? QByteArray() : m_reply.mid(lineEnd + 1);
    }
    if (isWholeReply(m_reply))
        exchange(std::exchange(m_reply, {}));
}

void ServerLink::replyOverdue()
{
    // What began as a reply is taken as it stands (the fields that did not come read empty);
    // anything else is a server that does not answer.
    const QByteArray sent = std::exchange(m_reply, {});
    if (sent.startsWith(kReplyStart)) {
        exchange(sent);
        return;
    }
    disconnectFromServer();
    notAnswering();
}

void ServerLink::exchange(const QByteArray &replyText)
{
    m_replyWait->stop();
    const std::optional<HandshakeReply> reply = parseHandshakeReply(replyText);
    if (!reply) {
        disconnectFromServer();
        notAnswering();
        return;
    }
    m_access.setHost(m_server->host);
    m_access.setCredentials(reply->httpPort, reply->user, reply->password);
    // The handshake connection stays open until the download is over, as it did while it blocked.
    // What the budget leaves over keeps its earlier copy.
    m_download = m_access.downloadList(m_schemes.folder(), kExchangeBudgetMs);
}

void ServerLink::listDownloaded(quint64 request, const SchemeListDownload &download)
{
    if (request != m_download)
        return;  // a source applied since: the lists it reads are its own
    m_download = 0;
    const bool answered = download.answered;
    if (!answered) {
        // A list only the server sent replaces the copy: a redirect or a refusal is no list.
        if (!m_haveList) {
            Q_EMIT bellsStopped();
            Q_EMIT statusText(kNoListOnServer, true);
        }
    }
    for (const QString &message : download.writeFailures)
        Q_EMIT userMessage(message, MessageKind::Info);
    for (const CheckedDownload &checked : download.checked)
        tellIfBroken(checked);
    if (download.stored) {
        // When the copy was made, also when its bytes did not change and nothing was written; a
        // copy kept in place of a broken list is as old as it was.
        QFile stored(listPath());
        if (!download.listKept && stored.open(QIODevice::ReadOnly))
            stored.setFileTime(m_clock->now(), QFileDevice::FileModificationTime);
        loadList();
    }
    if (download.calendarChanged)
        Q_EMIT calendarDownloaded();
    // The refresh timer stays armed for the next exchange.
    disconnectFromServer();
    if (answered)
        m_saidCopy = false;  // the next outage is told again
    else
        sayRunningFromCopy();  // the next try comes with the refresh, as after any exchange
}

void ServerLink::notAnswering()
{
    m_refresh->start(kRetryMs);
    sayRunningFromCopy();
}

void ServerLink::sayRunningFromCopy()
{
    if (!m_haveList || m_saidCopy)
        return;
    const QDateTime copied = QFileInfo(listPath()).lastModified();
    if (!copied.isValid())
        return;
    m_saidCopy = true;
    Q_EMIT userMessage(kRunningFromCopy.arg(copied.toString(QStringLiteral("dd.MM.yyyy HH:mm"))), MessageKind::Info);
}

void ServerLink::tellIfBroken(const CheckedDownload &checked)
{
    if (checked.why.isEmpty()) {
        m_saidBroken.remove(checked.serverPath);
        return;
    }
    // Every refresh brings the same broken file again: what was said of it is not said again.
    const auto said = m_saidBroken.constFind(checked.serverPath);
    if (said != m_saidBroken.cend() && *said == checked.why)
        return;
    m_saidBroken.insert(checked.serverPath, checked.why);
    const QString text = checked.keptCopy.isValid()
        ? kBrokenKept.arg(checked.serverPath, checked.why, checked.keptCopy.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
        : kBrokenTaken.arg(checked.serverPath, checked.why);
    Q_EMIT userMessage(text, MessageKind::Info);
}

void ServerLink::loadList()
{
    m_schemes.useFolder(m_sourceState.folder(), m_sourceState.listEditable());
    m_schemes.setReselectName(m_reselect);
    Q_EMIT bellsStopped();
    m_schemes.load();
    m_haveList = m_schemes.count() > 0;
    Q_EMIT listLoaded(m_schemes.count());
}

} // namespace kk
