/*
 * Turns a request for a timetable, a menu or the room list into a signal about its outcome. ask()
 * records the kind, the date and the request's number; answered() lets through just the answer
 * with that number and hands its text to the handler for the recorded kind. There is one such
 * record, so a new request overwrites the one before. The last timetable shown is kept apart from
 * it, and the free rooms are worked out from that.
 */
#include "timetable/timetable_day.h"
#include "core/plural.h"

#include "core/settings.h"
#include "core/trace.h"
#include "server/content_access.h"
#include "timetable/free_rooms.h"
#include "timetable/menu_page.h"

#include <algorithm>

namespace kk {

namespace {
const QString kServerUnavailable = QStringLiteral("Сервер временно недоступен");

// The server paths and the trace lines share this format, so changing it changes what is asked
// for.
QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
} // namespace

TimetableDay::TimetableDay(ContentAccess &content, Settings &settings, QObject *parent)
    : QObject(parent), m_content(content), m_settings(settings)
{
    connect(&m_content, &ContentAccess::fetched, this, &TimetableDay::answered);
}

void TimetableDay::requestTimetable(const QDate &date)
{
    ask(Asked::Timetable, date);
}

void TimetableDay::requestMenu(const QDate &date)
{
    ask(Asked::Menu, date);
}

// The date is passed back unchanged, as the room list's path takes none; the rooms are matched
// against m_day.
void TimetableDay::requestFreeRooms()
{
    ask(Asked::Rooms, m_date);
}

void TimetableDay::ask(Asked what, const QDate &date)
{
    m_asked = what;
    m_date = date;
    if (!m_content.isKnown()) {
        // Until a handshake has named the server's HTTP side there is nothing to ask.
        m_pending = 0;
        // The 0 matches the m_pending just cleared, so this made-up result passes the check in
        // answered() and takes the usual path, before the request call returns.
        answered(0, FetchResult{true, {}, 0});
        return;
    }
    const QByteArray path = what == Asked::Timetable ? ContentClient::timetablePath(dateText(date))
        : what == Asked::Menu                        ? ContentClient::menuPath(dateText(date))
                                                     : ContentClient::roomListPath();
    m_pending = m_content.get(path);
}

void TimetableDay::answered(quint64 request, const FetchResult &result)
{
    if (request != m_pending)
        return;  // asked for by someone else, or replaced by a later request
    // Cleared before the handlers emit: slots find isBusy() false, and a request started from a
    // slot keeps its number.
    m_pending = 0;
    switch (m_asked) {
    case Asked::Timetable:
        timetableAnswered(result.text());
        break;
    case Asked::Menu:
        menuAnswered(result.text());
        break;
    case Asked::Rooms:
        roomsAnswered(result.text());
        break;
    }
}

void TimetableDay::timetableAnswered(const QString &body)
{
    // A failed fetch arrives as a text too, so it is told apart before the body is parsed as a
    // file.
    if (body == kFetchError) {
        Q_EMIT failed(kServerUnavailable);
        return;
    }
    const TimetableReading reading = readTimetable(body);
    if (reading.outcome == TimetableReading::Outcome::Damaged) {
        // The day cannot be shown; the last one stays for the next good file.
        Q_EMIT failed(reading.error);
        return;
    }
    if (reading.outcome == TimetableReading::Outcome::NoTimetable) {
        Q_EMIT timetableEmpty(m_date);
        trace(QStringLiteral("timetable empty ") + dateText(m_date));
        return;
    }
    // Reached just for a readable day, so the earlier returns leave the previous one in place.
    m_day = reading.timetable;
    // The grid's largest size is remembered, as a day this big will likely come again.
    const SettingValues &v = m_settings.values();
    // Each dimension grows by itself: with 10 classes and 8 lessons remembered, a day of 12 by 7
    // stores 12 by 8.
    if (m_day.classCount > v.gridClasses || m_day.lessonCount > v.gridLessons)
        m_settings.setGridSize(std::max(m_day.classCount, v.gridClasses), std::max(m_day.lessonCount, v.gridLessons));
    Q_EMIT timetableShown(m_date, m_day);
    trace(QStringLiteral("timetable shown %1: %2 classes, %3 lessons")
              .arg(dateText(m_date))
              .arg(m_day.classCount)
              .arg(m_day.lessonCount));
}

void TimetableDay::menuAnswered(const QString &page)
{
    // The page stays in Unicode: a round trip through an 8-bit code page would lose the
    // characters it lacks.
    if (page == kFetchError) {
        Q_EMIT failed(kServerUnavailable);
        return;
    }
    if (menuMissing(page)) {
        Q_EMIT menuEmpty(m_date);
        trace(QStringLiteral("menu empty ") + dateText(m_date));
        return;
    }
    Q_EMIT menuShown(m_date, page);
    trace(QStringLiteral("menu shown ") + dateText(m_date));
}

void TimetableDay::roomsAnswered(const QString &list)
{
    if (list == kFetchError) {
        Q_EMIT userMessage(QStringLiteral("Сервер временно недоступен. Попробуйте позже."), MessageKind::Info);
        return;
    }
    if (list.isEmpty()) {
        Q_EMIT userMessage(QStringLiteral("Список кабинетов на сервере пуст"), MessageKind::Info);
        return;
    }
    const QStringList rooms = readRoomList(list);
    // The limit counts the names read, not the text's length; exactly kMaxRooms still passes.
    if (rooms.size() > kMaxRooms) {
        Q_EMIT userMessage(QStringLiteral("Список кабинетов на сервере слишком длинный: %1")
                               .arg(countOf(rooms.size(), QStringLiteral("название"), QStringLiteral("названия"),
                                            QStringLiteral("названий"))),
                           MessageKind::Info);
        return;
    }
    // m_day may be of an earlier date than m_date, when the last date asked for had no timetable.
    Q_EMIT freeRooms(freeRoomsPerLesson(m_day, rooms));
}

} // namespace kk
