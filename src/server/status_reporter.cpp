// Posts the status report to the content thread and traces the answer.

#include "server/status_reporter.h"

#include "core/trace.h"
#include "server/content_access.h"
#include "server/report_contract.h"

namespace kk {

StatusReporter::StatusReporter(ContentAccess &access, QString computerName, QString version, QObject *parent)
    : QObject(parent)
    , m_access(access)
    , m_name(std::move(computerName))
    , m_version(std::move(version))
{
    connect(&m_access, &ContentAccess::fetched, this, &StatusReporter::onFetched);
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
