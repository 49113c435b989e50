/*
 * Moves one day's lessons between a scheme's fields and an editable page, and derives the times on
 * that page. pageOfDay() fills a page from the fields, recomputePage() works on it in place, and
 * storePage() writes it back. What a box may be given from fields or sums is limited to the texts
 * of gridItems(), so number formats there and in selectTime() must agree.
 */
#include "schemes/scheme_editing.h"

namespace kk {

namespace {

QStringList itemsOf(int first, int last, int step, bool twoDigits)
{
    // The blank comes first in every list, so that select() can also clear a box.
    QStringList items{kBlankItem};
    for (int value = first; value <= last; value += step)
        items << (twoDigits ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value));
    return items;
}

bool isBlank(const QString &text)
{
    return text.isEmpty() || text == kBlankItem;
}

// A blank box counts as 0 in the sums.
int valueOf(const QString &text)
{
    return isBlank(text) ? 0 : text.toInt();
}

// Selects `text` in box (row, column) if the box has such an item.
void select(DayPage &page, int row, int column, const QString &text)
{
    if (gridItems(column).contains(text))
        page(row, column) = text;
}

// The minute column must directly follow the hour column. 515 minutes select "8" and "35"; a part
// that the box does not offer leaves that box as it was.
void selectTime(DayPage &page, int row, int hourColumn, int minutes)
{
    select(page, row, hourColumn, QString::number(minutes / 60));
    select(page, row, hourColumn + 1, QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')));
}

} // namespace

const QStringList &gridItems(int column)
{
    // Each list is built once, on the first call, and then shared by reference.
    static const QStringList hours = itemsOf(0, 23, 1, false);
    static const QStringList minutes = itemsOf(0, 55, 5, true);
    static const QStringList lengths = itemsOf(15, 55, 5, false);
    static const QStringList breaks = itemsOf(5, 55, 5, false);
    switch (column) {
    case ColStartHour:
    case ColEndHour:
        return hours;
    case ColStartMinute:
    case ColEndMinute:
        return minutes;
    case ColLength:
        return lengths;
    default:
        return breaks;
    }
}

// A field whose text is not among the box's items keeps what `shownBefore` has there, so the
// result depends on the earlier page.
DayPage pageOfDay(const SchemeFields &fields, int day, const DayPage &shownBefore)
{
    DayPage page = shownBefore;
    for (int row = 1; row <= kLessonRows; ++row)
        for (int column = ColStartHour; column <= ColBreak; ++column)
            select(page, row, column, fields(row, schemeField(day, column)));
    return page;
}

void storePage(SchemeFields &fields, int day, const DayPage &page)
{
    for (int row = 1; row <= kLessonRows; ++row)
        for (int column = ColStartHour; column <= ColBreak; ++column)
            fields(row, schemeField(day, column)) = page(row, column);
}

void copyDay(SchemeFields &fields, int from, int to)
{
    for (int row = 1; row <= kLessonRows; ++row)
        for (int column = ColStartHour; column <= ColBreak; ++column)
            fields(row, schemeField(to, column)) = fields(row, schemeField(from, column));
}

DayPage blankPage()
{
    DayPage page;
    page.fill(kBlankItem);
    return page;
}

void recomputePage(DayPage &page)
{
    // The day starts at the first row with a start hour; rows above it are emptied. If no row has
    // one, row 1 is taken.
    int first = 1;
    while (first <= kLessonRows && isBlank(page(first, ColStartHour)))
        ++first;
    if (first > kLessonRows)
        first = 1;

    for (int row = 1; row < first; ++row)
        for (int column = ColStartHour; column <= ColBreak; ++column)
            page(row, column) = kBlankItem;

    // Each lesson's start is derived before the lesson is worked on, so one pass carries a
    // change down the whole day.
    for (int row = first; row <= kLessonRows; ++row) {
        // A start of 8:30 and a length of 45 give 555 minutes, an end of 9:15; a break of 10 then
        // starts the next lesson at 9:25. Blanks count as 0 here, so the sum is provisional until
        // the check below.
        selectTime(page, row, ColEndHour,
                   60 * valueOf(page(row, ColStartHour)) + valueOf(page(row, ColStartMinute)) + valueOf(page(row, ColLength)));
        if (isBlank(page(row, ColStartHour)) || isBlank(page(row, ColStartMinute)) || isBlank(page(row, ColLength))) {
            for (int column : {ColEndHour, ColEndMinute, ColLength, ColBreak})
                page(row, column) = kBlankItem;
        }
        if (row < kLessonRows) {
            selectTime(page, row + 1, ColStartHour,
                       60 * valueOf(page(row, ColEndHour)) + valueOf(page(row, ColEndMinute)) + valueOf(page(row, ColBreak)));
            // A blank start makes the next row clear its own end, so one gap empties all the
            // lessons after it.
            if (isBlank(page(row, ColEndHour)) || isBlank(page(row, ColEndMinute)) || isBlank(page(row, ColBreak))) {
                page(row + 1, ColStartHour) = kBlankItem;
                page(row + 1, ColStartMinute) = kBlankItem;
            }
        }
    }
    // A minute can still stand beside a blank hour, as in row 1 when no lesson has a start hour;
    // this pass clears such leftovers.
    for (int row = first; row <= kLessonRows; ++row) {
        if (isBlank(page(row, ColStartHour))) {
            for (int column = ColStartMinute; column <= ColBreak; ++column)
                page(row, column) = kBlankItem;
        }
    }
}

// With a lesson zero, row 1 is shown as "0" and row 3 as "2".
QString lessonNumberText(int row, bool lessonZero)
{
    return QString::number(row - (lessonZero ? 1 : 0));
}

} // namespace kk
