#pragma once
// The link to the school's content server in server mode, and the switch between the local and
// the downloaded schemes. It sends the handshake, reads the reply as it arrives, downloads the
// scheme list and every listed scheme, and refreshes them: 10 s after the server did not answer,
// 25 minutes after it did, never while a bell is under two minutes away. Until the server answers,
// the copies downloaded last ring. It alone decides which folder the scheme list reads. The
// downloads run on the content thread; the GUI thread never waits for them. Windows bind to its
// signals.

#include "core/clock.h"
#include "core/program_folder.h"
#include "core/server_address.h"
#include "core/user_message.h"
#include "server/content_access.h"
#include "server/handshake.h"
#include "schemes/scheme_source.h"
#include "server/link_ports.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kk {

class BellDay;
class SchemeList;

class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 400;
    // The whole handshake reply arrives within this of the request, or the server is not answering.
    static constexpr int kReplyWaitMs = 10'000;
    static constexpr int kRetryMs = 10'000;
    static constexpr int kRefreshMs = 25 * 60 * 1000;
    // The list and its schemes are fetched within this: a server that answers each request just
    // inside its limits cannot hold the next exchange for eleven of them.
    static constexpr int kExchangeBudgetMs = 10'000;

    // The status texts of the link.
    static const QString kNoServerData;
    static const QString kWaiting;
    static const QString kNoListOnServer;
    // For the message window; %1 is when the copy was downloaded.
    static const QString kRunningFromCopy;
    // A file the server sent is broken (%1 the file on the server, %2 why): the good copy before
    // it rings on (%3 when it was made), or there was none and it is taken as it came.
    static const QString kBrokenKept;
    static const QString kBrokenTaken;

    // Without ports of the caller's, the link makes its QTcpSocket and QTimers. `replyTimer` bounds
    // the wait for a handshake reply.
    ServerLink(SchemeList &schemes, const ProgramFolder &folder,
               std::unique_ptr<HandshakeConnection> connection = nullptr,
               std::unique_ptr<LinkTimer> replyTimer = nullptr, std::unique_ptr<LinkTimer> refreshTimer = nullptr,
               FetchLimits limits = {}, QObject *parent = nullptr);
    ~ServerLink() override;

    // Drives the bell day: stops it while a source is applied, shows the link's texts when no
    // scheme can run, and starts it with the arrows when a list with schemes is loaded.
    void drive(BellDay &day);

    // Whether a bell is under two minutes away; a refresh waits while it is.
    void setBellSoon(std::function<bool()> bellSoon) { m_bellSoon = std::move(bellSoon); }
    // Where the time of a download comes from (the system's by default); kept by the caller.
    void setClock(const Clock &clock) { m_clock = &clock; }

    // The handshake address; without one the link says the server data is missing.
    void setServer(const std::optional<ServerAddress> &address);
    std::optional<ServerAddress> server() const { return m_server; }

    // Applies the scheme source: stops the bells and the refresh, then in local mode reads the
    // local list; in server mode reads the list and schemes downloaded last (nothing is rung
    // without them) and connects. Runs on every request, also when the source is unchanged (a
    // refresh); a download under way is then forgotten.
    void applySource(SchemeSource source);
    SchemeSource source() const { return m_sourceState.source(); }
    // The source applied, its folder and what follows from it: the one owner, which the list, the
    // calendar and the reports follow.
    const SchemeSourceState &sourceState() const { return m_sourceState; }

    // The work of the connection's news and of the timers, public so that a caller can drive them.
    void readReply();
    void replyOverdue();
    void refresh();

    // Reached over HTTP with what the last handshake said (the timetable, the menu and the rooms
    // use it too).
    ContentAccess &content() { return m_access; }

    bool isConnected() const;
    // The list and its schemes are being downloaded.
    bool isDownloading() const { return m_download != 0; }
    bool isAwaitingReply() const { return m_replyWait->isActive(); }
    bool isRefreshArmed() const { return m_refresh->isActive(); }
    int refreshInterval() const { return m_refresh->interval(); }

Q_SIGNALS:
    // The bell clock stops: a source is being applied, or no scheme can run.
    void bellsStopped();
    // A text of the link for the status strip; with `schemesGone` no scheme runs: the arrows
    // hide. The timetable plate has no state to show either way.
    void statusText(const QString &text, bool schemesGone);
    // The list was read (local) or downloaded and read (server); with schemes, the bells start.
    void listLoaded(int count);
    // The source is applied (told by sourceState()): editing the list is for local mode, the
    // timetable and the menu commands for server mode.
    void listEditingEnabled(bool enabled);
    void serverCommandsEnabled(bool enabled);
    // The refresh timer starts an exchange with the server.
    void refreshStarting();
    // The district's calendar downloaded with the list changed (new, replaced or withdrawn): the
    // calendar should be read again.
    void calendarDownloaded();
    // A downloaded file could not be written, or (once an outage) the server does not answer and
    // the bells ring from the copy downloaded last: a Russian sentence for the message window.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    void connectToServer();
    void sendRequest();
    void disconnectFromServer();
    void exchange(const QByteArray &replyText);
    void listDownloaded(quint64 request, const SchemeListDownload &download);
    // The server did not answer: the next try in 10 s, and the user told of the copy.
    void notAnswering();
    void sayRunningFromCopy();
    // Tells once of a file the server sent broken; a file that comes whole again may be told of
    // again when it breaks again.
    void tellIfBroken(const CheckedDownload &checked);
    void loadList();
    QString listPath() const;

    SchemeList &m_schemes;
    const ProgramFolder &m_folder;
    std::unique_ptr<HandshakeConnection> m_connection;
    std::unique_ptr<LinkTimer> m_replyWait;
    std::unique_ptr<LinkTimer> m_refresh;
    ContentAccess m_access;
    std::optional<ServerAddress> m_server;
    SchemeSourceState m_sourceState;
    std::function<bool()> m_bellSoon;
    SystemClock m_systemClock;
    const Clock *m_clock = &m_systemClock;
    QString m_reselect;        // the scheme the next list load selects again
    QByteArray m_reply;        // what has arrived of the handshake reply
    bool m_haveList = false;   // a list with schemes rings, downloaded now or before
    bool m_saidCopy = false;   // this outage has been told of
    QHash<QString, QString> m_saidBroken;  // the server's broken files told of, and why
    quint64 m_download = 0;    // the download under way, 0 for none
};

} // namespace kk
