#pragma once
// The calendar the bells follow: the district's entries (server mode, downloaded beside the
// scheme list) followed by the school's own, read from the calendar files of the two scheme
// folders. It owns the school's file: entries are added and deleted here, each change written
// whole before it counts. A line that cannot be read is said once, with its number.

#include "core/user_message.h"
#include "schemes/calendar.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace kk {

class SchemeSourceState;

class SchoolCalendar : public QObject
{
    Q_OBJECT
public:
    SchoolCalendar(QString ownFolder, QString districtFolder, QObject *parent = nullptr);

    // Follows the scheme source applied: the district's file counts as that says, and both files
    // are read again at every source applied. It must outlive the calendar.
    void follow(const SchemeSourceState &source);
    // In server mode the district's file is read as well; its entries cannot be changed here.
    void setDistrictShown(bool shown);
    bool districtShown() const { return m_districtShown; }

    // Reads both files afresh and emits changed().
    void load();

    // The district's entries, then the school's: the order the rule of the calendar reads them in.
    const QList<CalendarEntry> &entries() const { return m_entries; }

    // Adds a school's entry; false with `error` (a sentence for the user), leaving the file and
    // the entries as they were, when it cannot be written.
    bool add(const CalendarEntry &entry, QString *error);
    // Deletes the entry at `index` of entries(); a district's entry is refused.
    bool remove(int index, QString *error);

Q_SIGNALS:
    void changed();
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    void say(const QString &text);
    bool writeOwn(const QList<CalendarEntry> &own, QString *error);
    QList<CalendarEntry> own() const;

    QString m_ownFolder;
    QString m_districtFolder;
    bool m_districtShown = false;
    QList<CalendarEntry> m_entries;
    QSet<QString> m_said;  // the problems told so far
};

} // namespace kk
