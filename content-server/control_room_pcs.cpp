// The page of the district's computers: one table that scrolls sideways inside its own box on a
// phone, refreshed by the browser every minute; and the forgetting of a computer.
#include "control_room_pcs.h"

#include "control_room.h"

#include <httplib.h>

namespace kks {

namespace {

// Builds the HTML table of computers and carries out the form that forgets one. pcs() walks the
// rows once, takes the reason for silence from silence() and the misses cell from missesText(),
// and sums two totals printed above the table. Each row holds a form that posts its row number as
// "pc"; forgetPc() parses it back, removes the computer and writes an audit entry. The cell
// helpers return ready markup, so text that came from a computer has to pass through escaped()
// before it is joined in.
QString escaped(const QString &text)
{
    // Double quotes are replaced too, so the result also fits inside a quoted attribute such as
    // the hidden csrf field.
    return text.toHtmlEscaped();
}

QString clockText(kk::ClockSync sync)
{
    switch (sync) {
    case kk::ClockSync::Synchronised:
        return QStringLiteral("сверены");
    case kk::ClockSync::NotSynchronised:
        return QStringLiteral("<b>не сверены</b>");
    case kk::ClockSync::Unknown:
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enumerators.
        break;
    }
    return QStringLiteral("неизвестно");
}

QString missesText(const PcRow &r, bool today)
{
    // The count belongs to the day of the last report, so an older one says nothing about today
    // and gets a dash, not a zero.
    if (!today)
        return QStringLiteral("—");
    if (r.missedToday == 0)
        return QStringLiteral("0");
    QString out = QStringLiteral("<b>%1</b>").arg(r.missedToday);
    if (!r.misses.isEmpty()) {
        out += QStringLiteral("<ul class=\"misses\">");
        // secs is split into hours and minutes, each padded to two digits: 30600 gives 8 and 510 %
        // 60 = 30, shown as 08:30.
        for (const kk::ReportMiss &m : r.misses)
            out += QStringLiteral("<li>%1:%2 — %3</li>")
                       .arg(m.secs / 3600, 2, 10, QLatin1Char('0'))
                       .arg(m.secs / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(escaped(kk::reportReasonText(m.reason)));
        out += QStringLiteral("</ul>");
    }
    return out;
}

} // namespace

QString silence(const QDateTime &seen, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // Days are compared in local time, so just after midnight a computer is silent until its first
    // report of the new day, whatever the hour.
    if (seen.toLocalTime().date() != local.date())
        return QStringLiteral("сегодня отчета не было");
    const int hour = local.time().hour();
    // The end hour is excluded and the limit must be exceeded: with 7, 19 and 30, a report at
    // 17:00 is still fine at 17:30:00, silent a second later, and no longer silent from 19:00 to
    // midnight.
    if (hour >= kSchoolDayStartHour && hour < kSchoolDayEndHour && seen.secsTo(now) > kSilentMinutes * 60)
        return QStringLiteral("нет отчета больше %1 мин").arg(kSilentMinutes);
    return {};
}

namespace pages {

std::string pcsStyleSheet()
{
    // The class names must match those pcs() writes; the table's minimum width is what makes the
    // .scroll box scroll on a narrow screen.
    return R"css(.scroll{overflow-x:auto;max-width:100%;border:1px solid #d6d9de;background:#fff}
table.pcs{border-collapse:collapse;min-width:48rem;width:100%}
table.pcs th,table.pcs td{border-bottom:1px solid #d6d9de;padding:.35rem .5rem;text-align:left;vertical-align:top;overflow-wrap:normal}
table.pcs th{background:#eceef1}
table.pcs tr.silent td{background:#fde2e2}
table.pcs button{margin:0;padding:.25rem .6rem;background:#8a1c1c}
ul.misses{margin:.2rem 0 0;padding-left:1rem;font-size:.9rem}
.note{color:#555;font-size:.9rem}
)css";
}

std::string pcs(const AdminSession &session, const std::vector<PcRow> &rows, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    int silent = 0;
    int missing = 0;
    QString table;
    for (const PcRow &r : rows) {
        const QString why = silence(r.seen, now);
        // Worked out apart from the silence reason, because a computer silent for over half an
        // hour may still have reported today, and its misses count.
        const bool today = r.seen.toLocalTime().date() == local.date();
        silent += why.isEmpty() ? 0 : 1;
        missing += today && r.missedToday > 0 ? 1 : 0;
        // All nine values go in with a single arg() call, so a "%1" inside a computer's name stays
        // plain text and is not taken for a placeholder.
        table += QStringLiteral("<tr%1><td>%2%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7%8</td><td>%9</td>")
                     .arg(why.isEmpty() ? QString() : QStringLiteral(" class=\"silent\""), escaped(r.name),
                          r.older ? QStringLiteral("<br><span class=\"note\">старая версия, без своего номера</span>")
                                  : QString(),
                          escaped(r.address), escaped(r.version), clockText(r.sync),
                          r.seen.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                          why.isEmpty() ? QString() : QStringLiteral("<br><b>%1</b>").arg(why), missesText(r, today));
        table += QStringLiteral("<td><form method=\"post\" action=\"/admin/pcs/forget\">"
                                "<input type=\"hidden\" name=\"csrf\" value=\"%1\">"
                                "<input type=\"hidden\" name=\"pc\" value=\"%2\">"
                                "<button type=\"submit\">Забыть</button></form></td></tr>\n")
                     .arg(escaped(session.csrf))
                     .arg(r.row);
    }
    // The colspan has to equal the number of header cells below, the empty one over the buttons
    // included.
    if (rows.empty())
        table = QStringLiteral("<tr><td colspan=\"7\">Ни один компьютер еще не присылал отчет.</td></tr>\n");
    // The table is filled in by the last arg() call; put in earlier, a percent sign and digit in a
    // name would be replaced by a later value.
    const QString body =
        QStringLiteral("<header><div><h1>Компьютеры со звонками</h1><p><a href=\"/admin\">Страница управления</a></p>"
                       "</div></header>\n<main><p>Всего: %1. Без отчета сегодня или больше %2 мин днем: %3. "
                       "Пропускали звонки сегодня: %4. Страница от %5, обновляется каждую минуту.</p>\n"
                       "<div class=\"scroll\"><table class=\"pcs\"><tr><th>Компьютер</th><th>Адрес</th><th>Версия</th>"
                       "<th>Часы</th><th>Последний отчет</th><th>Пропущено сегодня</th><th></th></tr>\n%6</table></div>\n"
                       "<p class=\"note\">«Забыть» убирает компьютер и его историю: его следующий отчет "
                       "заведет новую строку.</p></main>")
            .arg(rows.size())
            .arg(kSilentMinutes)
            .arg(silent)
            .arg(missing)
            .arg(local.toString(QStringLiteral("dd.MM.yyyy HH:mm")), table);
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                           "<meta http-equiv=\"refresh\" content=\"%1\">"
                           "<title>Колокорд: компьютеры</title><link rel=\"stylesheet\" href=\"/admin/style.css\">"
                           "<link rel=\"stylesheet\" href=\"/admin/pcs.css\"></head>\n<body>%2</body></html>\n")
                .arg(kPcsRefreshSeconds)
                .arg(body))
        .toStdString();
}

} // namespace pages

void ControlRoom::forgetPc(const AdminSession &session, const httplib::Request &req)
{
    bool ok = false;
    // A missing or non-numeric "pc" leaves ok false, so nothing is removed or logged.
    const qint64 row = QString::fromStdString(req.has_param("pc") ? req.get_param_value("pc") : std::string())
                           .toLongLong(&ok);
    // The form sends only the row number, so the name for the log comes from forget(); without one
    // there is no audit entry.
    const std::optional<QString> name = ok ? m_pcs.forget(row) : std::nullopt;
    if (!name)
        return;
    AuditEntry entry;
    entry.at = m_clock();
    entry.actor = session.account.name;
    entry.school = session.account.school;
    // The name goes with the word: the log has no other place for what is not a file.
    entry.action = QString::fromLatin1(audit::kPcForgotten) + *name;
    entry.address = QString::fromStdString(req.remote_addr);
    m_audit.record(entry);
}

} // namespace kks
