// Posts the status report to the content thread and traces the answer.

#include "server/status_reporter.h"

#include "bells/ring_recorder.h"
#include "core/school_clock.h"
#include "core/trace.h"
#include "server/content_access.h"
#include "server/report_contract.h"
#include "server/server_link.h"

namespace kk {

StatusReporter::StatusReporter(ContentAccess &access, QString computerName, QString version, QObject *parent)
    : QObject(parent)
    , m_access(access)
    , m_name(std::move(computerName))
    , m_version(std::move(version))
{
    connect(&m_access, &ContentAccess::fetched, this, &StatusReporter::onFetched);
}

void StatusReporter::follow(RingRecorder &recorder, ServerLink &link, const SchoolClock &clock)
{
    connect(&link.sourceState(), &SchemeSourceState::applied, this,
            [this](SchemeSource source) { m_serverMode = source == SchemeSource::Server; });
    connect(&recorder, &RingRecorder::recorded, this, [this, &recorder](const JournalEntry &e) {
        if (m_serverMode && e.event == JournalEvent::Boundary && e.outcome != RingOutcome::NotRunning)
            report(recorder.missedOn(e.date));
    });
    connect(&link, &ServerLink::listLoaded, this, [this, &recorder, &clock] {
        if (m_serverMode)
            report(recorder.missedOn(clock.now().date()));
    });
}

bool StatusReporter::report(int missedToday)
{
    if (!m_access.isKnown())
        return false;
    m_requests.insert(m_access.get(statusReportPath(m_name, m_version, m_sync, missedToday)));
    return true;
}

void StatusReporter::onFetched(quint64 request, const FetchResult &result)
{
    if (!m_requests.remove(request))
        return;  // another owner's request
    trace(result.failed ? QStringLiteral("report: no answer") : QStringLiteral("report: %1").arg(result.status));
    Q_EMIT answered(result.status, result.failed);
}

} // namespace kk
