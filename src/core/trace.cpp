/*
 * Sends events to standard error as UTF-8 text, turning each CR LF inside an event into a bar so
 * its parts share one line.
 */
#include "core/trace.h"

#include <QtGlobal>

#include <cstdio>

namespace kk {

bool traceEnabled()
{
    // Looked up once, at the first call; a later change of the variable has no effect.
    static const bool enabled = qEnvironmentVariableIsSet("KOLOKORD_TRACE");
    return enabled;
}

void trace(const QString &event)
{
    if (!traceEnabled())
        return;
    const QByteArray line = QString(event).replace(QLatin1String("\r\n"), QLatin1String(" | ")).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace kk
