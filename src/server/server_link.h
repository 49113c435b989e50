#pragma once
// The link to the school's content server in server mode, and the switch between the local and
// the downloaded schemes. It sends the handshake, polls for the reply, downloads the scheme list
// and every listed scheme, and refreshes them: 10 s after a connection failed, 25 minutes after
// one succeeded, never while a bell is under two minutes away. Windows bind to its signals.

#include "core/program_folder.h"
#include "server/content_access.h"
#include "server/handshake.h"
#include "server/link_ports.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kk {

class SchemeList;

class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 400;
    static constexpr int kPollMs = 200;
    static constexpr int kRetryMs = 10'000;
    static constexpr int kRefreshMs = 25 * 60 * 1000;
    // The list and its schemes are fetched within this, well inside the watchdog's patience.
    static constexpr int kExchangeBudgetMs = 10'000;

    // The status texts of the link.
    static const QString kNoServerData;
    static const QString kWaiting;
    static const QString kNoListOnServer;

    // Without ports of the caller's, the link makes its QTcpSocket and QTimers.
    ServerLink(SchemeList &schemes, std::unique_ptr<HandshakeConnection> connection = nullptr,
               std::unique_ptr<LinkTimer> pollTimer = nullptr, std::unique_ptr<LinkTimer> refreshTimer = nullptr,
               FetchLimits limits = {}, QObject *parent = nullptr);
    ~ServerLink() override;

    // Whether a bell is under two minutes away; a refresh waits while it is.
    void setBellSoon(std::function<bool()> bellSoon) { m_bellSoon = std::move(bellSoon); }

    // The handshake address, as the settings hold it (see ServerAddress::checkedAtLoad for start).
    void setServer(const ServerAddress &address);
    ServerAddress server() const { return m_server; }

    // Applies the scheme source: stops the bells and the refresh, then in local mode reads the
    // local list; in server mode empties the list and connects. Runs on every request, also
    // when the source is unchanged (a refresh).
    void applySource(SchemeSource source);
    SchemeSource source() const { return m_source; }

    // The timers' work, public so that a caller can drive them.
    void pollReply();
    void refresh();

    // Reached over HTTP with what the last handshake said (the timetable, the menu and the rooms
    // use it too).
    const ContentAccess &content() const { return m_access; }

    bool isConnected() const;
    bool isPolling() const { return m_poll->isActive(); }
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
    // The source is applied: editing the list is for local mode, the timetable and the menu
    // commands for server mode.
    void sourceApplied(kk::SchemeSource source);
    void listEditingEnabled(bool enabled);
    void serverCommandsEnabled(bool enabled);
    // The refresh timer starts an exchange with the server.
    void refreshStarting();
    // A downloaded file could not be written; a Russian sentence for the user.
    void writeFailed(const QString &message);

private:
    void connectToServer();
    void sendRequest();
    void disconnectFromServer();
    void loadList();

    SchemeList &m_schemes;
    std::unique_ptr<HandshakeConnection> m_connection;
    std::unique_ptr<LinkTimer> m_poll;
    std::unique_ptr<LinkTimer> m_refresh;
    ContentAccess m_access;
    ServerAddress m_server;
    SchemeSource m_source = SchemeSource::Local;
    std::function<bool()> m_bellSoon;
    QString m_reselect;      // the scheme the next list load selects again
    bool m_haveList = false; // a downloaded list is shown
};

} // namespace kk
