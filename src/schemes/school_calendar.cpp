// Reads, combines and changes the calendar files of the scheme folders.
#include "schemes/school_calendar.h"

#include "schemes/scheme_source.h"

#include "core/text_file.h"

#include <QDir>

namespace kk {

// Merges the district's and the school's calendar files into one list, m_entries, with the
// district's entries first, and writes changes back to the school's file alone. Each applied
// scheme source sets the district flag and triggers a reload. An edit is checked, written to disk,
// and only then taken into m_entries and announced by changed(), so a failed write leaves the list
// as it was.
SchoolCalendar::SchoolCalendar(QString ownFolder, QString districtFolder, QObject *parent)
    : QObject(parent), m_ownFolder(std::move(ownFolder)), m_districtFolder(std::move(districtFolder))
{
}

void SchoolCalendar::follow(const SchemeSourceState &source)
{
    // The flag is set before load() because load() reads it to decide whether the district's file
    // counts. With this as context, the connection ends when the calendar is destroyed.
    connect(&source, &SchemeSourceState::applied, this, [this, &source] {
        setDistrictShown(source.districtCalendarShown());
        load();
    });
}

// Entries already in memory stay until the next load().
void SchoolCalendar::setDistrictShown(bool shown)
{
    m_districtShown = shown;
}

void SchoolCalendar::load()
{
    m_entries.clear();
    // A file that throws adds no entries, but the other file is still read and changed() is still
    // emitted.
    const auto read = [this](const QString &folder, bool district) {
        CalendarFile file;
        try {
            file = readCalendarFile(calendarPath(folder), district);
        } catch (const FileError &e) {
            say(QString::fromUtf8(e.what()));
            return;
        }
        m_entries += file.entries;
        const QString name = district ? QStringLiteral("%1 с сервера").arg(kCalendarFileName) : kCalendarFileName;
        // One sentence a file, however many of its lines are broken.
        if (const QString said = calendarProblemsMessage(name, file); !said.isEmpty())
            say(said);
    };
    if (m_districtShown)
        read(m_districtFolder, true);
    read(m_ownFolder, false);
    Q_EMIT changed();
}

void SchoolCalendar::say(const QString &text)
{
    // The calendar is read again whenever the settings window closes or the server is asked: a
    // line that is still broken was said already and is not said each time.
    if (!m_said.contains(text)) {
        m_said.insert(text);
        Q_EMIT userMessage(text, MessageKind::Info);
    }
}

QList<CalendarEntry> SchoolCalendar::own() const
{
    QList<CalendarEntry> out;
    for (const CalendarEntry &e : m_entries) {
        if (!e.district)
            out.append(e);
    }
    return out;
}

bool SchoolCalendar::writeOwn(const QList<CalendarEntry> &own, QString *error)
{
    try {
        QDir().mkpath(m_ownFolder);
        writeCalendarFile(calendarPath(m_ownFolder), own);
    } catch (const FileError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool SchoolCalendar::add(const CalendarEntry &entry, QString *error)
{
    CalendarEntry added = entry;
    added.district = false;
    // A single day, with first equal to last, passes.
    if (!added.first.isValid() || !added.last.isValid() || added.last < added.first) {
        *error = QStringLiteral("Конец промежутка раньше его начала");
        return false;
    }
    // Trimming serves this check only: a name of spaces is refused, any other is stored as given.
    if (added.kind == CalendarKind::Scheme && added.scheme.trimmed().isEmpty()) {
        *error = QStringLiteral("Выберите схему для этого дня");
        return false;
    }
    if (!fitsIn1251(formatCalendarEntry(added))) {
        *error = QStringLiteral("В заметке есть знаки, которых нет в кодировке файла календаря");
        return false;
    }
    QList<CalendarEntry> changed = own();
    changed.append(added);
    if (!writeOwn(changed, error))
        return false;
    // Appending keeps the district's entries first, as load() orders them.
    m_entries.append(added);
    // The local list named changed hides the signal, hence this->.
    Q_EMIT this->changed();
    return true;
}

bool SchoolCalendar::remove(int index, QString *error)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    if (m_entries[index].district) {
        *error = QStringLiteral("Эту запись задает сервер: изменить ее можно только на сервере");
        return false;
    }
    // The index counts both kinds of entry. With two district entries followed by A, B and C,
    // index 3 removes B: the file gets A and C, while m_entries keeps the district's two as well.
    QList<CalendarEntry> entries = m_entries;
    entries.removeAt(index);
    QList<CalendarEntry> changed;
    for (const CalendarEntry &e : std::as_const(entries)) {
        if (!e.district)
            changed.append(e);
    }
    if (!writeOwn(changed, error))
        return false;
    m_entries = entries;
    Q_EMIT this->changed();
    return true;
}

} // namespace kk
