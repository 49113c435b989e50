#pragma once
// The content server's HTTP side, reached with one synchronous, bounded GET over libcurl: where it
// is (its address, and the port and credentials of the last handshake, kept in memory only, never
// written or logged), the paths the program asks of it, Basic authorization on every request,
// connect, send and response limits, an absolute deadline and a body cap that hold while the
// response arrives, so a slow or hostile server can neither hold a request for long nor exhaust
// memory. It blocks: the program runs it on ContentAccess's thread.

#include "core/fetch_error.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <memory>

namespace kk {

struct FetchLimits
{
    int connectMs = 1000;
    int sendMs = 600;        // from the connection to the request sent
    int responseMs = 900;    // waiting for the response, and then between its pieces
    int deadlineMs = 2500;   // the whole request, however the server paces it
    qint64 maxBodyBytes = 8 * 1024 * 1024;
};

struct FetchResult
{
    bool failed = false;
    QString body;  // empty for a status other than 200
    int status = 0;

    // The body, or "*error*" for a failure.
    QString text() const { return failed ? kFetchError : body; }
    // Whether this is bell data the server sent: the body of a 200, or the empty text of a 404
    // (the server has no such file). A redirect, a refusal or a server error is a failed fetch
    // like a lost connection, and the copy downloaded before stays.
    bool hasContent() const { return !failed && (status == 200 || status == 404); }
};

class ContentClient
{
public:
    explicit ContentClient(FetchLimits limits = {}) : m_limits(limits) {}

    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }
    // From a handshake reply; each as it came.
    void setCredentials(const QString &httpPort, const QString &user, const QString &password);
    QString httpPort() const { return m_port; }
    // A handshake has named the HTTP side: there is something to ask.
    bool isKnown() const { return !m_host.isEmpty() && !m_port.isEmpty(); }

    // Every fetch until this moment ends by it; one asked for after it, or under 50 ms before it,
    // fails at once. The link sets it for a whole exchange, so that eleven slow answers cannot
    // hold the next exchange for half a minute. Forever by default.
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }
    // Once the flag is set, a request under way ends as failed within 50 ms and none starts.
    void setCancel(std::shared_ptr<const std::atomic_bool> cancel) { m_cancel = std::move(cancel); }

    // GET of `path` (already encoded) on the content server. A host or port that cannot make a
    // URL is a failure, like a refused connection.
    FetchResult fetch(const QByteArray &path) const;
    FetchResult fetchSchemeList() const { return fetch(schemeListPath()); }
    FetchResult fetchScheme(const QString &name) const { return fetch(schemePath(name)); }
    FetchResult fetchCalendar() const { return fetch(calendarFilePath()); }

    // The paths of the content server.
    static QByteArray schemeListPath();                        // "/zvonok/spisok.ini"
    static QByteArray schemePath(const QString &name);         // "/zvonok/<name>.ini"
    static QByteArray calendarFilePath();                      // "/zvonok/kalendar.ini"
    static QByteArray timetablePath(const QString &dateText);  // "/raspisanie/<date>.ini2"
    static QByteArray menuPath(const QString &dateText);       // "/menu/<date>.ini"
    static QByteArray roomListPath();                          // "/raspisanie/kab.ini"

    // GETs `url` with the Authorization header built from `user` and `password` (sent also when
    // both are empty). 200 gives the body in the charset its content type names, UTF-8 when
    // none is named; any other status gives empty text; a body of exactly one LF is empty text;
    // anything that prevents a whole response (refused, a limit passed, a body over the cap) is
    // a failure.
    FetchResult get(const QByteArray &url, const QString &user, const QString &password) const;

    // `text` percent-encoded as UTF-8 for a URL path segment (everything but letters, digits
    // and "-._~").
    static QByteArray encodePathSegment(const QString &text);
    // "Basic " and the Base64 of the UTF-8 of user ":" password.
    static QByteArray basicAuthorization(const QString &user, const QString &password);
    // Decodes a body by the charset its content type names; UTF-8 for none or an unknown one.
    static QString decodeBody(const QByteArray &body, const QByteArray &contentType);

private:
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    FetchLimits m_limits;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    QString m_host;
    QString m_port;
    QString m_user;
    QString m_password;
    std::shared_ptr<const std::atomic_bool> m_cancel;
};

} // namespace kk
