#pragma once
// The day the timetable window shows: it asks the content server for a date's timetable or menu
// and the room list, reads what comes back, works out the free rooms of the day shown and says
// what became of each request. The window only shows what it emits.

#include "core/user_message.h"
#include "timetable/timetable.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kk {

class ContentAccess;
struct FetchResult;
class Settings;

class TimetableDay : public QObject
{
    Q_OBJECT
public:
    // Both must outlive the day.
    TimetableDay(ContentAccess &content, Settings &settings, QObject *parent = nullptr);

    // The timetable or the menu of `date`; one of the outcomes below follows. A request made
    // before an answer came replaces the one before: only its answer is told.
    void requestTimetable(const QDate &date);
    void requestMenu(const QDate &date);
    // The free rooms of the day shown last, from the server's room list.
    void requestFreeRooms();

    // The last timetable shown; a damaged file or a date without one leaves it in place.
    const Timetable &day() const { return m_day; }
    // A request is under way.
    bool isBusy() const { return m_pending != 0; }

Q_SIGNALS:
    void timetableShown(const QDate &date, const kk::Timetable &day);
    void timetableEmpty(const QDate &date);
    void menuShown(const QDate &date, const QString &page);
    void menuEmpty(const QDate &date);
    // The timetable or the menu cannot be shown: a sentence for the user.
    void failed(const QString &message);
    // The rooms free at each lesson of the day shown.
    void freeRooms(const QStringList &perLesson);
    // The free rooms cannot be worked out: a sentence for the user.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    enum class Asked { Timetable, Menu, Rooms };
    void ask(Asked what, const QDate &date);
    void answered(quint64 request, const FetchResult &result);
    void timetableAnswered(const QString &body);
    void menuAnswered(const QString &page);
    void roomsAnswered(const QString &list);

    ContentAccess &m_content;
    Settings &m_settings;
    Timetable m_day;
    quint64 m_pending = 0;  // the request whose answer is awaited, 0 for none
    Asked m_asked = Asked::Timetable;
    QDate m_date;
};

} // namespace kk
