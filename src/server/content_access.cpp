#include "server/content_access.h"

#include "core/text_file.h"
#include "schemes/scheme_list_file.h"
#include "core/server_address.h"

#include <QFile>

#include <algorithm>

namespace kk {

namespace {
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
} // namespace

void ContentAccess::setCredentials(const QString &httpPort, const QString &user, const QString &password)
{
    m_port = httpPort;
    m_user = user;
    m_password = password;
}

FetchResult ContentAccess::fetch(const QByteArray &path) const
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
    return ContentClient(limits).get(url, m_user, m_password);
}

QByteArray ContentAccess::schemeListPath()
{
    return QByteArrayLiteral("/zvonok/spisok.ini");
}

QByteArray ContentAccess::schemePath(const QString &name)
{
    return QByteArrayLiteral("/zvonok/") + ContentClient::encodePathSegment(name) + ".ini";
}

QByteArray ContentAccess::timetablePath(const QString &dateText)
{
    return QByteArrayLiteral("/raspisanie/") + ContentClient::encodePathSegment(dateText) + ".ini2";
}

QByteArray ContentAccess::menuPath(const QString &dateText)
{
    return QByteArrayLiteral("/menu/") + ContentClient::encodePathSegment(dateText) + ".ini";
}

QByteArray ContentAccess::roomListPath()
{
    return QByteArrayLiteral("/raspisanie/kab.ini");
}

void storeDownloaded(const QString &folder, const QString &name, const QString &text)
{
    if (!isPlainFileName(name))
        throw FileError(QStringLiteral("Имя «%1» не подходит для файла").arg(name).toStdString());
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".ini");
    const QByteArray bytes = encode1251(text + QStringLiteral("\r\n"));
    // Every refresh downloads every scheme, and the server's files rarely change: rewriting them
    // would cost a synced write each, every 25 minutes, all year.
    QFile current(path);
    if (current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return;
    writeFileAtomic(path, bytes);
}

void downloadSchemes(const ContentAccess &access, const QString &folder, const QStringList &names,
                     const std::function<void(const QString &message)> &onWriteFailed)
{
    for (const QString &name : names) {
        if (!isUsableSchemeName(name))
            continue;
        const FetchResult result = access.fetchScheme(name);
        if (!result.hasContent())
            continue;  // the copy from an earlier download stays in use
        try {
            storeDownloaded(folder, name, result.body);
        } catch (const FileError &e) {
            if (onWriteFailed)
                onWriteFailed(QString::fromUtf8(e.what()));
        }
    }
}

} // namespace kk
