#pragma once
// One GET from the content server over libcurl, synchronous and bounded: Basic authorization on
// every request, connect, send and response limits, an absolute deadline and a body cap that
// hold while the response arrives, so a slow or hostile server can neither stall the program
// for long nor exhaust its memory.

#include "core/fetch_error.h"

#include <QByteArray>
#include <QString>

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
    FetchLimits m_limits;
};

} // namespace kk
