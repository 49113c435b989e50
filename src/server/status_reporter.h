#pragma once
// Sends the district's content server this computer's report (its name, the program's version,
// the clock's sync state, the bells missed today with their times and reasons, and the computer's
// own id and secret when it has been given them) after each boundary and each refresh, on the
// content thread. Whatever the server answers, a 404 from a server without the page or no answer
// at all, the program carries on without a word to the user: only the trace says.

#include "core/clock_sync.h"
#include "server/report_contract.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace kk {

class ContentAccess;
class RingRecorder;
class SchoolClock;
class ServerLink;
struct FetchResult;

class StatusReporter : public QObject
{
    Q_OBJECT
public:
    // `access` must outlive the reporter.
    StatusReporter(ContentAccess &access, QString computerName, QString version, QObject *parent = nullptr);

    // Reports after each boundary the journal records (one the program was not running for is
    // no news) and after each list the link loads, while the source applied is the server. The
    // count of today's misses is the recorder's, today the school's. All must outlive the reporter.
    void follow(RingRecorder &recorder, ServerLink &link, const SchoolClock &clock);

    void setSyncState(ClockSync state) { m_sync = state; }
    // The id and secret every report carries from now on (see loadOrMakeIdentity).
    void setIdentity(const ReportIdentity &identity) { m_identity = identity; }
    // Sends a report, when the server's address is known; returns whether one was sent.
    bool report(int missedToday, const QList<ReportMiss> &misses = {});

Q_SIGNALS:
    // The server's answer to a report: its status, or `failed` without one.
    void answered(int status, bool failed);

private:
    void onFetched(quint64 request, const FetchResult &result);

    ContentAccess &m_access;
    QString m_name;
    QString m_version;
    ClockSync m_sync = ClockSync::Unknown;
    ReportIdentity m_identity;
    bool m_serverMode = false;
    QSet<quint64> m_requests;
};

} // namespace kk
