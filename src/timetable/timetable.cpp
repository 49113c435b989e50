// Reads the timetable file into a day's model.
#include "timetable/timetable.h"

#include <algorithm>

namespace kk {

namespace {

// The text before the first `separator`, and `text` moved behind it. Without the separator the
// piece is empty and the text stays as it is: that is how the files have always been read.
QStringView takeUpTo(QStringView &text, QStringView separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return {};
    const QStringView piece = text.left(at);
    text = text.mid(at + separator.size());
    return piece;
}

// A count as a decimal number within 0..limit, or an error for the user.
bool readCount(QStringView piece, int limit, const QString &what, int *count, QString *error)
{
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    if (!ok) {
        *error = QStringLiteral("Файл расписания поврежден: %1 «%2» не является числом")
                     .arg(what, piece.left(40).toString());
        return false;
    }
    if (value < 0 || value > limit) {
        *error = QStringLiteral("Файл расписания поврежден: %1 %2 вне пределов от 0 до %3")
                     .arg(what).arg(value).arg(limit);
        return false;
    }
    *count = value;
    return true;
}

} // namespace

TimetableReading readTimetable(const QString &text)
{
    static const QString magic = QStringLiteral("rasp||");
    TimetableReading reading;
    if (!text.startsWith(magic))
        return reading;

    const QStringView fields(u"||");
    QStringView rest = QStringView(text).mid(magic.size());
    takeUpTo(rest, fields);  // a field the client does not use
    Timetable &day = reading.timetable;
    if (!readCount(takeUpTo(rest, fields), kMaxTimetableLessons, QStringLiteral("число уроков"), &day.lessonCount,
                   &reading.error)
        || !readCount(takeUpTo(rest, fields), kMaxTimetableClasses, QStringLiteral("число классов"), &day.classCount,
                      &reading.error)) {
        reading.outcome = TimetableReading::Outcome::Damaged;
        reading.timetable = {};
        return reading;
    }

    QStringView names = takeUpTo(rest, fields);
    for (int j = 1; j <= day.classCount; ++j)
        day.classNames.append(takeUpTo(names, u"$").toString());

    QStringList teachers;
    day.lessons.resize(day.lessonCount);
    for (auto &row : day.lessons) {
        QStringView fieldsOfRow = takeUpTo(rest, u"|");
        row.resize(day.classCount);
        for (TimetableCell &cell : row) {
            cell.subject = takeUpTo(fieldsOfRow, u"$").toString();
            cell.room = takeUpTo(fieldsOfRow, u"$").toString();
            const QStringView field = takeUpTo(fieldsOfRow, u"$");
            if (cell.isFree())
                continue;
            cell.teachers = field.toString();
            const qsizetype comma = field.indexOf(u',');
            if (comma < 0) {
                cell.teacherKey = QLatin1Char(',') + cell.teachers + QLatin1Char(',');
                teachers.append(cell.teachers);
            } else {
                // The character after the comma is a separator (normally a space), whatever it is.
                const QString first = field.left(comma).toString();
                const QString second = field.mid(std::min(comma + 2, field.size())).toString();
                cell.teacherKey = QLatin1Char(',') + first + QLatin1Char(',') + second + QLatin1Char(',');
                teachers.append(first);
                teachers.append(second);
            }
        }
    }
    teachers.removeAll(QString());
    std::sort(teachers.begin(), teachers.end());  // QString's operator< compares code units
    teachers.erase(std::unique(teachers.begin(), teachers.end()), teachers.end());
    day.teachers = teachers;
    reading.outcome = TimetableReading::Outcome::Read;
    return reading;
}

bool taughtBy(const TimetableCell &cell, const QString &teacher)
{
    return cell.teacherKey.contains(QLatin1Char(',') + teacher + QLatin1Char(','));
}

} // namespace kk
