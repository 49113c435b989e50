// The clients' last reports: their checks, their file and the status page.

#include "client_reports.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kks {

namespace {

// At most this much of the file is read back: the bound on clients times a line's bound.
constexpr qint64 kMaxFileBytes = 4 << 20;

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QString decoded(const QByteArray &bytes)
{
    return QUrl::fromPercentEncoding(bytes);
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// At most `max` code units, never half of a surrogate pair: a half would be written back as
// another character.
QString whole(const QString &text, int max)
{
    QString out = text.left(max);
    if (out.size() < text.size() && !out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

// A time the file can hold: its format writes years 1 to 9999 only, so a time that comes to
// another year in UTC would be lost at the next write.
bool writable(const QDateTime &utc)
{
    return utc.isValid() && utc.date().year() >= 1 && utc.date().year() <= 9999;
}

} // namespace

ClientReports::ClientReports(QString stateFolder, int maxClients)
    : m_folder(std::move(stateFolder)), m_max(std::max(1, maxClients))
{
}

void ClientReports::load()
{
    if (m_folder.isEmpty())
        return;
    // Opened without blocking and read only when it is a regular file: a FIFO put in its place
    // would block a plain open for ever, and the server would never start.
    const QString path = m_folder + u'/' + QLatin1String(kFileName);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            std::fprintf(stderr, "kolokord-server: cannot read %s: %s\n", qPrintable(path), std::strerror(errno));
        return;
    }
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "kolokord-server: %s is not a regular file, the reports start empty\n", qPrintable(path));
        ::close(fd);
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QList<QByteArray> lines = file.read(kMaxFileBytes).split('\n');
    std::lock_guard lock(m_mutex);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 6)
            continue;
        QString why;
        const std::optional<kk::StatusReport> report = kk::parseStatusReport(
            decoded(f[3]), decoded(f[4]), QString::fromLatin1(f[1]), QString::fromLatin1(f[2]), &why);
        const QDateTime seen = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs).toUTC();
        if (!report || !writable(seen) || m_reports.size() >= m_max)
            continue;
        m_reports.insert(report->name, ClientReport{*report, whole(decoded(f[5]), 64), seen});
    }
}

void ClientReports::record(const ClientReport &report, std::chrono::seconds saveEvery)
{
    bool due = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_reports.contains(report.name) && m_reports.size() >= m_max) {
            // Full: the computer not heard from longest makes room.
            auto oldest = m_reports.begin();
            for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
                if (it->seen < oldest->seen)
                    oldest = it;
            }
            m_reports.erase(oldest);
        }
        m_reports.insert(report.name, report);
        ++m_changes;
        // The attempt, not the success, starts the next interval: on a full disk every report
        // rewrote the whole file. A clock set back starts it again.
        const qint64 since = m_attemptedAt.isValid() ? m_attemptedAt.secsTo(report.seen) : -1;
        due = !m_attemptedAt.isValid() || since >= saveEvery.count() || since < 0;
        if (due)
            m_attemptedAt = report.seen;
    }
    if (!due)
        return;
    // A write already under way is not waited for: the request that reported goes on.
    std::unique_lock saving(m_saveMutex, std::try_to_lock);
    if (saving.owns_lock())
        saveHoldingSaveLock();
}

bool ClientReports::save()
{
    std::lock_guard saving(m_saveMutex);
    return saveHoldingSaveLock();
}

int ClientReports::failedSaves() const
{
    return m_failedSaves.load();
}

bool ClientReports::saveHoldingSaveLock()
{
    QHash<QString, ClientReport> reports;
    quint64 changes = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_folder.isEmpty() || m_changes == m_savedChanges)
            return true;
        // Shared, not copied: the next record() copies it, once, if it comes before the write ends.
        reports = m_reports;
        changes = m_changes;
    }
    const QString path = m_folder + u'/' + QLatin1String(kFileName);
    // A new file renamed over the old one: a FIFO or a device in its place is replaced, never
    // written into, and a failed write leaves the old file whole.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    for (auto it = reports.cbegin(); written && it != reports.cend(); ++it) {
        const ClientReport &r = *it;
        written = file.write(r.seen.toString(Qt::ISODateWithMs).toLatin1() + '\t' + kk::reportSyncWord(r.sync) + '\t'
                             + QByteArray::number(r.missedToday) + '\t' + encoded(r.name) + '\t'
                             + encoded(r.version) + '\t' + encoded(r.address) + '\n')
                  >= 0;
    }
    // Flushed before the commit and checked: a commit whose own flush fails (a full disk under a
    // file that fit in the buffer) still renames the short file over the old one.
    written = written && file.flush() && file.commit();
    if (!written) {
        ++m_failedSaves;
        // Said once until a write succeeds again: a full disk would say it with every report.
        if (!m_saveFailing)
            std::fprintf(stderr, "kolokord-server: cannot write %s (%s); the reports are kept in memory and written "
                                 "again later\n",
                         qPrintable(path), qPrintable(file.errorString()));
        m_saveFailing = true;
        return false;
    }
    if (m_saveFailing)
        std::fprintf(stderr, "kolokord-server: %s is written again\n", qPrintable(path));
    m_saveFailing = false;
    std::lock_guard lock(m_mutex);
    m_savedChanges = std::max(m_savedChanges, changes);
    return true;
}

std::vector<ClientReport> ClientReports::all() const
{
    std::vector<ClientReport> out;
    {
        std::lock_guard lock(m_mutex);
        out.assign(m_reports.cbegin(), m_reports.cend());
    }
    std::sort(out.begin(), out.end(), [](const ClientReport &a, const ClientReport &b) {
        return a.seen != b.seen ? a.seen > b.seen : a.name < b.name;
    });
    return out;
}

std::string ClientReports::statusPage(const QDateTime &now) const
{
    return kks::statusPage(all(), now);
}

std::string statusPage(const std::vector<ClientReport> &reports, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    int lost = 0;
    int missed = 0;
    QString rows;
    for (const ClientReport &r : reports) {
        const QDateTime seen = r.seen.toLocalTime();
        const bool isLost = r.seen.secsTo(now) > 24 * 3600;
        const bool today = seen.date() == local.date();
        lost += isLost ? 1 : 0;
        missed += today && r.missedToday > 0 ? 1 : 0;
        const QString clock = r.sync == kk::ClockSync::Synchronised      ? QStringLiteral("сверены")
                              : r.sync == kk::ClockSync::NotSynchronised ? QStringLiteral("<b>не сверены</b>")
                                                                         : QStringLiteral("неизвестно");
        const QString missedText = !today ? QStringLiteral("—")
                                   : r.missedToday > 0 ? QStringLiteral("<b>%1</b>").arg(r.missedToday)
                                                       : QStringLiteral("0");
        rows += QStringLiteral("<tr%1><td>%2</td><td>%3%4</td><td>%5</td><td>%6</td><td>%7</td><td>%8</td></tr>\n")
                    .arg(isLost ? QStringLiteral(" class=\"lost\"") : QString(), html(r.name),
                         seen.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                         isLost ? QStringLiteral(" (не на связи)") : QString(), clock, missedText, html(r.version),
                         html(r.address));
    }
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Колокорд: компьютеры</title><style>"
        "body{font-family:sans-serif;margin:8px}table{border-collapse:collapse;width:100%}"
        "th,td{border:1px solid #bbb;padding:4px 6px;text-align:left;vertical-align:top}"
        "th{background:#eee}tr.lost td{background:#fde2e2}"
        "@media (max-width:600px){td:nth-child(5),th:nth-child(5),td:nth-child(6),th:nth-child(6){display:none}}"
        "</style></head><body>\n<h1>Компьютеры со звонками</h1>\n"
        "<p>Всего: %1. Не на связи больше суток: %2. Пропускали звонки сегодня: %3. Страница от %4.</p>\n"
        "<table><tr><th>Компьютер</th><th>Последний отчет</th><th>Часы</th><th>Пропущено сегодня</th>"
        "<th>Версия</th><th>Адрес</th></tr>\n%5</table>\n</body></html>\n")
                             .arg(reports.size())
                             .arg(lost)
                             .arg(missed)
                             .arg(local.toString(QStringLiteral("dd.MM.yyyy HH:mm")), rows);
    return page.toStdString();
}

} // namespace kks
