#pragma once
// Where and how the content server is reached over HTTP: its address from the settings, the
// port and credentials from the last handshake (kept in memory only, never written or logged),
// the paths of what the program asks of it, and the storing of downloaded bell files.

#include "server/content_client.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>

namespace kk {

class ContentAccess
{
public:
    explicit ContentAccess(FetchLimits limits = {}) : m_limits(limits) {}

    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }
    // From a handshake reply; each as it came.
    void setCredentials(const QString &httpPort, const QString &user, const QString &password);
    QString httpPort() const { return m_port; }

    // Every fetch until this moment ends by it; one asked for after it, or under 50 ms before it,
    // fails at once. The link sets it for a whole exchange, so that eleven slow answers cannot
    // hold the program for half a minute. Forever by default.
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }

    // GET of `path` (already encoded) on the content server. A host or port that cannot make a
    // URL is a failure, like a refused connection.
    FetchResult fetch(const QByteArray &path) const;

    // The paths of the content server.
    static QByteArray schemeListPath();                        // "/zvonok/spisok.ini"
    static QByteArray schemePath(const QString &name);         // "/zvonok/<name>.ini"
    static QByteArray timetablePath(const QString &dateText);  // "/raspisanie/<date>.ini2"
    static QByteArray menuPath(const QString &dateText);       // "/menu/<date>.ini"
    static QByteArray roomListPath();                          // "/raspisanie/kab.ini"

    FetchResult fetchSchemeList() const { return fetch(schemeListPath()); }
    FetchResult fetchScheme(const QString &name) const { return fetch(schemePath(name)); }
    FetchResult fetchTimetable(const QString &dateText) const { return fetch(timetablePath(dateText)); }
    FetchResult fetchMenu(const QString &dateText) const { return fetch(menuPath(dateText)); }
    FetchResult fetchRoomList() const { return fetch(roomListPath()); }

private:
    FetchLimits m_limits;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    QString m_host;
    QString m_port;
    QString m_user;
    QString m_password;
};

// Stores downloaded text as `folder`/`name`.ini: the text and one CR LF, in Windows-1251, through
// an atomic replace (line breaks inside the text are written as they came). A file that already
// holds exactly these bytes is left as it is. Throws FileError.
void storeDownloaded(const QString &folder, const QString &name, const QString &text);

// Fetches every listed scheme into `folder`. A 404 is stored as an empty scheme; a failed fetch,
// or any other status, leaves the earlier copy alone; a name
// that could not be a file of the folder, or that is the list's own name, is never fetched or
// written. A file that cannot be written is reported through `onWriteFailed` and the next
// scheme goes on.
void downloadSchemes(const ContentAccess &access, const QString &folder, const QStringList &names,
                     const std::function<void(const QString &message)> &onWriteFailed);

} // namespace kk
