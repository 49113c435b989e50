#pragma once
// The settings window's calendar page: the calendar's entries as a table by date (the district's
// shown but not changeable), a form to add a date or range of one kind, and a preview of any
// date's bells and why. It shows the SchoolCalendar and asks it for changes, and previews a date by
// the same planner the bells follow, so that it shows what will ring; it reads no file itself.

#include "core/user_message.h"
#include "schemes/calendar.h"
#include "schemes/scheme_file.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kk {

class DayPlanner;
class ElidingComboBox;
class SchoolCalendar;

class CalendarPage : public QWidget
{
    Q_OBJECT
public:
    // The clock table of a scheme by name, for the preview's bells; nothing when it cannot be read.
    using TableOf = std::function<std::optional<ClockTable>(const QString &scheme)>;

    // `tableOf` gives the active scheme's table; the planner gives that of a scheme a date names.
    CalendarPage(SchoolCalendar &calendar, const DayPlanner &planner, TableOf tableOf, QWidget *parent = nullptr);

    // The schemes the list holds and the one the weekdays ring; lessons numbered from 0 or 1.
    void setSchemes(const QStringList &names, const QString &active, bool lessonZero);
    // The preview's date (today when the page opens).
    void setPreviewDate(QDate date);

    // What the page shows, for tests: each row as «dates: what», top to bottom.
    QStringList entryTexts() const;
    QString previewWhy() const;
    QString previewBells() const;

Q_SIGNALS:
    void userMessage(const QString &text, kk::MessageKind kind);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showEntries();
    void showPreview();
    void showKindFields();
    void addEntry();
    void removeEntry();
    // The entry a row of the table shows, as a position in the calendar's entries; -1 for none.
    qsizetype entryAt(int row) const;

    SchoolCalendar &m_calendar;
    const DayPlanner &m_planner;
    TableOf m_tableOf;
    QStringList m_schemes;
    QString m_active;
    bool m_lessonZero = false;
    // The calendar's entries in the order the table shows them.
    QList<qsizetype> m_shownOrder;

    QTableWidget *m_table = nullptr;
    QPushButton *m_remove = nullptr;
    QDateEdit *m_first = nullptr;
    QDateEdit *m_last = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_weekday = nullptr;
    ElidingComboBox *m_scheme = nullptr;
    QLineEdit *m_note = nullptr;
    QDateEdit *m_previewDate = nullptr;
    QLabel *m_why = nullptr;
    QLabel *m_bells = nullptr;
};

// How the page names an entry: its dates («28.12.2026 – 11.01.2027»), what it rings («нет звонков
// (Каникулы) — с сервера»), and both in one line «dates: what».
QString calendarEntryDates(const CalendarEntry &entry);
QString calendarEntryWhat(const CalendarEntry &entry);
QString calendarEntryText(const CalendarEntry &entry);

} // namespace kk
