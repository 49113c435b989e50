/*
 * Builds the whole table as one string in a single pass: the heading, then a row for each lesson
 * of the page. Every value goes through cell(), which puts kBlankItem in place of an empty text,
 * and a time is first joined from its hour and minute boxes by timeCell().
 */
#include "schemes/bell_table_html.h"

namespace kk {

namespace {

QString cell(const QString &text)
{
    return QStringLiteral("<td>") + (text.isEmpty() ? kBlankItem : text) + QStringLiteral("</td>");
}

QString timeCell(const QString &hour, const QString &minute)
{
    // Boxes of "8" and "30" give "8:30"; two that hold one space each join to " : ", which is
    // replaced by a single blank.
    const QString joined = hour + u':' + minute;
    return cell(joined == QLatin1String(" : ") ? kBlankItem : joined);
}

} // namespace

QString bellTableHtml(const DayPage &page)
{
    QString html = QStringLiteral("<table border=\"1\" style=\"border-collapse: collapse;\">"
                                  "<tr><td>№</td><td>Начало</td><td>Окончание</td><td>Длительность</td>"
                                  "<td>Перемена</td></tr>");
    for (int row = 1; row <= kLessonRows; ++row) {
        html += QStringLiteral("<tr>") + cell(QString::number(row));
        html += timeCell(page(row, ColStartHour), page(row, ColStartMinute));
        html += timeCell(page(row, ColEndHour), page(row, ColEndMinute));
        html += cell(page(row, ColLength));
        html += cell(page(row, ColBreak));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace kk
