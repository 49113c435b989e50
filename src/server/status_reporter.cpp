// Posts the status report to the content thread and traces the answer.

#include "server/status_reporter.h"

#include "bells/ring_recorder.h"
#include "core/school_clock.h"
#include "core/trace.h"
#include "server/content_access.h"
#include "server/report_contract.h"
#include "server/server_link.h"

namespace kk {

namespace {

// The contract's word for why a bell did not ring.
QString reasonWord(RingOutcome outcome)
{
    // The last three outcomes get the fallback word, as does a value outside the list, so a miss
    // is never sent without a reason.
    switch (outcome) {
    case RingOutcome::NoOutput:
        return QLatin1String(kReasonNoOutput);
    case RingOutcome::FileUnreadable:
        return QLatin1String(kReasonFile);
    case RingOutcome::ClockStepped:
        return QLatin1String(kReasonClock);
    case RingOutcome::NotRunning:
        return QLatin1String(kReasonNotRunning);
    case RingOutcome::Rang:
    case RingOutcome::SwitchedOff:
    case RingOutcome::NoBells:
        break;
    }
    return QStringLiteral("other");
}

// Today's misses in the journal's order, for the report.
QList<ReportMiss> missesOf(const QList<JournalEntry> &entries)
{
    QList<ReportMiss> misses;
    for (const JournalEntry &e : entries) {
        if (isMiss(e))
            misses.append(ReportMiss{e.secs, reasonWord(e.outcome)});
    }
    return misses;
}

} // namespace

StatusReporter::StatusReporter(ContentAccess &access, QString computerName, QString version, QObject *parent)
    : QObject(parent)
    , m_access(access)
    , m_name(std::move(computerName))
    , m_version(std::move(version))
{
    // The signal also carries answers to requests made by others, so onFetched sorts them by
    // number.
    connect(&m_access, &ContentAccess::fetched, this, &StatusReporter::onFetched);
}

void StatusReporter::follow(RingRecorder &recorder, ServerLink &link, const SchoolClock &clock)
{
    // The mode starts as not server and changes only through this signal: a source applied before
    // follow() goes unnoticed until the next one.
    connect(&link.sourceState(), &SchemeSourceState::applied, this,
            [this](SchemeSource source) { m_serverMode = source == SchemeSource::Server; });
    // Counted for the entry's own date rather than today's, so a boundary handled just after
    // midnight still reports its own day.
    connect(&recorder, &RingRecorder::recorded, this, [this, &recorder](const JournalEntry &e) {
        if (m_serverMode && e.event == JournalEvent::Boundary && e.outcome != RingOutcome::NotRunning)
            report(recorder.missedOn(e.date), missesOf(recorder.day(e.date)));
    });
    // This also fires when the link loads its stored copies before any handshake; report() then
    // returns false if the address is not yet known.
    connect(&link, &ServerLink::listLoaded, this, [this, &recorder, &clock] {
        if (m_serverMode) {
            const QDate today = clock.now().date();
            report(recorder.missedOn(today), missesOf(recorder.day(today)));
        }
    });
}

bool StatusReporter::report(int missedToday, const QList<ReportMiss> &misses)
{
    // Nothing is queued: the next boundary or list load sends the day's full count and misses
    // again.
    if (!m_access.isKnown())
        return false;
    // The number is stored only once get() has returned; an answer signalled from inside that call
    // would not be recognised.
    m_requests.insert(m_access.get(statusReportPath(StatusReport{m_name, m_version, m_sync, missedToday, m_identity, misses})));
    return true;
}

void StatusReporter::onFetched(quint64 request, const FetchResult &result)
{
    // Removing the number both tests and forgets it, so one request is answered once.
    if (!m_requests.remove(request))
        return;  // another owner's request
    trace(result.failed ? QStringLiteral("report: no answer") : QStringLiteral("report: %1").arg(result.status));
    Q_EMIT answered(result.status, result.failed);
}

} // namespace kk
