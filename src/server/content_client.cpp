#include "server/content_client.h"

#include "core/server_address.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kk {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What arrives while the transfer runs; the callbacks stop it at the cap.
struct Transfer
{
    QByteArray body;
    qint64 maxBody = 0;
    bool overCap = false;
    qint64 lastByteMs = -1;  // the last byte of header or body, on the transfer's timer
    QElapsedTimer timer;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (t->body.size() + static_cast<qint64>(bytes) > t->maxBody) {
        t->overCap = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    t->body.append(data, static_cast<qsizetype>(bytes));
    t->lastByteMs = t->timer.elapsed();
    return bytes;
}

size_t onHeader(char *, size_t size, size_t count, void *user)
{
    static_cast<Transfer *>(user)->lastByteMs = static_cast<Transfer *>(user)->timer.elapsed();
    return size * count;
}

// A dotted address or a host name typed in the settings: letters, digits, dots and hyphens.
bool isUrlHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

struct EasyDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter
{
    void operator()(CURLM *h) const { curl_multi_cleanup(h); }
};
struct ListDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

} // namespace

void ContentClient::setCredentials(const QString &httpPort, const QString &user, const QString &password)
{
    m_port = httpPort;
    m_user = user;
    m_password = password;
}

FetchResult ContentClient::fetch(const QByteArray &path) const
{
    // Only what makes a well-formed URL: a host with a character of its own (a "/", "@" or a
    // space) or a port that is no port would send the request elsewhere or nowhere.
    const std::optional<quint16> port = parsePort(m_port);
    if (!isUrlHost(m_host) || !port || !path.startsWith('/'))
        return {true, {}, 0};
    FetchLimits limits = m_limits;
    if (!m_deadline.isForever()) {
        // A request with a few milliseconds left could not be answered; and the HTTP library's
        // timer may end the request before ours by a millisecond or two, leaving just such a crumb.
        constexpr qint64 kShortestRequestMs = 50;
        const qint64 left = m_deadline.remainingTime();
        if (left < kShortestRequestMs)
            return {true, {}, 0};
        limits.deadlineMs = static_cast<int>(std::min<qint64>(limits.deadlineMs, left));
    }
    const QByteArray url = QByteArrayLiteral("http://") + m_host.toLatin1() + ':' + QByteArray::number(*port) + path;
    ContentClient request(limits);
    request.m_cancel = m_cancel;
    return request.get(url, m_user, m_password);
}

QByteArray ContentClient::schemeListPath()
{
    return QByteArrayLiteral("/zvonok/spisok.ini");
}

QByteArray ContentClient::calendarFilePath()
{
    return QByteArrayLiteral("/zvonok/kalendar.ini");
}

QByteArray ContentClient::schemePath(const QString &name)
{
    return QByteArrayLiteral("/zvonok/") + encodePathSegment(name) + ".ini";
}

QByteArray ContentClient::timetablePath(const QString &dateText)
{
    return QByteArrayLiteral("/raspisanie/") + encodePathSegment(dateText) + ".ini2";
}

QByteArray ContentClient::menuPath(const QString &dateText)
{
    return QByteArrayLiteral("/menu/") + encodePathSegment(dateText) + ".ini";
}

QByteArray ContentClient::roomListPath()
{
    return QByteArrayLiteral("/raspisanie/kab.ini");
}

QByteArray ContentClient::encodePathSegment(const QString &text)
{
    initCurlOnce();
    const QByteArray utf8 = text.toUtf8();
    char *escaped = curl_easy_escape(nullptr, utf8.constData(), static_cast<int>(utf8.size()));
    if (!escaped)
        return {};
    QByteArray out(escaped);
    curl_free(escaped);
    return out;
}

QByteArray ContentClient::basicAuthorization(const QString &user, const QString &password)
{
    return QByteArrayLiteral("Basic ") + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

QString ContentClient::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

FetchResult ContentClient::get(const QByteArray &url, const QString &user, const QString &password) const
{
    initCurlOnce();
    FetchResult failed{true, {}, 0};
    if (cancelled())
        return failed;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return failed;

    // The credentials live in this header only for the request's lifetime.
    QByteArray authorization = QByteArrayLiteral("Authorization: ") + basicAuthorization(user, password);
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, authorization.constData()));
    authorization.fill('\0');
    if (!headers)
        return failed;

    Transfer t;
    t.maxBody = m_limits.maxBodyBytes;
    CURL *h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The content server is on the school's network: no proxy from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limits.deadlineMs));
    // A declared length over the cap fails before the body; the write callback holds the cap for
    // chunked and undeclared bodies.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);

    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        return failed;
    // Detached on every way out, before the handles are cleaned up.
    struct Attached
    {
        CURLM *multi;
        CURL *easy;
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } attached{multi.get(), h};

    // The multi loop lets the send and response limits be checked between waits; libcurl alone
    // has only a connect limit and a whole-transfer limit.
    t.timer.start();
    qint64 connectedMs = -1;
    bool done = false;
    CURLcode outcome = CURLE_OK;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                outcome = msg->data.result;
            }
        }
        if (done || running == 0)
            break;

        const qint64 now = t.timer.elapsed();
        if (connectedMs < 0) {
            curl_off_t connectUs = 0;
            if (curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectUs) == CURLE_OK && connectUs > 0)
                connectedMs = now;
        }
        // Once connected: the request sent and the response begun within their limits, then no
        // pause between pieces longer than the response limit.
        if (connectedMs >= 0) {
            const qint64 quietSince = t.lastByteMs >= 0 ? t.lastByteMs : connectedMs;
            const qint64 allowed = t.lastByteMs >= 0 ? m_limits.responseMs : m_limits.sendMs + m_limits.responseMs;
            if (now - quietSince > allowed)
                return failed;
        }
        if (now > m_limits.deadlineMs || cancelled())
            return failed;
        int ready = 0;
        if (curl_multi_poll(multi.get(), nullptr, 0, 50, &ready) != CURLM_OK)
            break;
    }
    if (!done || outcome != CURLE_OK || t.overCap)
        return failed;

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    FetchResult result;
    result.status = static_cast<int>(status);
    if (status != 200)
        return result;
    const char *type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    result.body = decodeBody(t.body, type ? QByteArray(type) : QByteArray());
    if (result.body == QStringLiteral("\n"))
        result.body.clear();
    return result;
}

} // namespace kk
