// The clients' last reports: their checks, their file and the status page.

#include "client_reports.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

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

} // namespace

ClientReports::ClientReports(QString stateFolder, int maxClients)
    : m_folder(std::move(stateFolder)), m_max(std::max(1, maxClients))
{
}

void ClientReports::load()
{
    if (m_folder.isEmpty())
        return;
    QFile file(m_folder + u'/' + QLatin1String(kFileName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.read(kMaxFileBytes).split('\n');
    std::lock_guard lock(m_mutex);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 6)
            continue;
        QString why;
        const std::optional<kk::StatusReport> report = kk::parseStatusReport(
            decoded(f[3]), decoded(f[4]), QString::fromLatin1(f[1]), QString::fromLatin1(f[2]), &why);
        const QDateTime seen = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs);
        if (!report || !seen.isValid() || m_reports.size() >= m_max)
            continue;
        m_reports.insert(report->name, ClientReport{*report, decoded(f[5]).left(64), seen.toUTC()});
    }
}

void ClientReports::record(const ClientReport &report, std::chrono::seconds saveEvery)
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
    m_dirty = true;
    if (!m_savedAt.isValid() || m_savedAt.secsTo(report.seen) >= saveEvery.count())
        saveLocked();
}

bool ClientReports::save()
{
    std::lock_guard lock(m_mutex);
    return saveLocked();
}

bool ClientReports::saveLocked()
{
    if (m_folder.isEmpty() || !m_dirty)
        return true;
    QSaveFile file(m_folder + u'/' + QLatin1String(kFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const ClientReport &r : std::as_const(m_reports)) {
        file.write(r.seen.toString(Qt::ISODateWithMs).toLatin1() + '\t' + kk::reportSyncWord(r.sync) + '\t'
                   + QByteArray::number(r.missedToday) + '\t' + encoded(r.name) + '\t' + encoded(r.version) + '\t'
                   + encoded(r.address) + '\n');
    }
    if (!file.commit())
        return false;
    m_dirty = false;
    m_savedAt = QDateTime::currentDateTimeUtc();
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
    const std::vector<ClientReport> reports = all();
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
        "<table><tr><th>Компьютер</th><th>Последний отчёт</th><th>Часы</th><th>Пропущено сегодня</th>"
        "<th>Версия</th><th>Адрес</th></tr>\n%5</table>\n</body></html>\n")
                             .arg(reports.size())
                             .arg(lost)
                             .arg(missed)
                             .arg(local.toString(QStringLiteral("dd.MM.yyyy HH:mm")), rows);
    return page.toStdString();
}

} // namespace kks
