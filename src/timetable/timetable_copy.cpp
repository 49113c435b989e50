// Builds the HTML table of a day's timetable.
#include "timetable/timetable_copy.h"

namespace kk {

namespace {
// Both texts go in as markup, so callers escape them first. An empty second text still leaves the
// line break, so headings and lesson numbers are two lines high like the other cells.
void appendCell(QString &html, const QString &first, const QString &second)
{
    html += QStringLiteral("<td>") + first + QStringLiteral("<br>") + second + QStringLiteral("</td>");
}

QString bold(const QString &text)
{
    return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
}
} // namespace

QString timetableHtml(const Timetable &day)
{
    QString html = QStringLiteral("<table border=\"1\" style=\"border-collapse: collapse;\">");
    html += QStringLiteral("<tr>");
    appendCell(html, bold(QStringLiteral("№")), QString());
    for (const QString &name : day.classNames)
        appendCell(html, bold(name), QString());
    html += QStringLiteral("</tr>");
    // Lessons count from 1 but rows from 0: lesson 1 reads row 0. This relies on lessons holding
    // lessonCount rows, as readTimetable leaves it.
    for (int i = 1; i <= day.lessonCount; ++i) {
        html += QStringLiteral("<tr>");
        appendCell(html, bold(QString::number(i)), QString());
        for (const TimetableCell &cell : day.lessons[i - 1])
            appendCell(html, cell.subject.toHtmlEscaped(), cell.room.toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

} // namespace kk
