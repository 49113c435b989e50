// The settings window's way to the calendar of dated days: a button below the other settings and
// the calendar page in a window of its own, kept in step with the scheme list while it is open.
#include "windows/settings_window.h"

#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "windows/calendar_page.h"

#include <QPushButton>

namespace kk {

void SettingsWindow::attachCalendar(SchoolCalendar &calendar, const DayPlanner &planner)
{
    if (m_calendarPage)
        return;
    // The preview reads a scheme's file silently: a missing one shows as no bells, not as a
    // message at every date picked.
    m_calendarPage = new CalendarPage(
        calendar, planner, [this](const QString &name) { return m_schemes.readClockTable(name, false); }, this);
    m_calendarPage->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    m_calendarPage->setWindowTitle(QStringLiteral("Календарь звонков"));
    m_calendarPage->resize(900, 560);
    connect(m_calendarPage, &CalendarPage::userMessage, this, &SettingsWindow::userMessage);
    connect(m_calendarButton, &QPushButton::clicked, this, &SettingsWindow::openCalendar);
    connect(&m_schemes, &SchemeList::listChanged, this, &SettingsWindow::showCalendarSchemes);
    connect(&m_schemes, &SchemeList::activated, this, &SettingsWindow::showCalendarSchemes);
    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::LessonZero)
            showCalendarSchemes();
    });
    m_calendarButton->setVisible(!m_reduced);
}

QWidget *SettingsWindow::calendarWindow() const
{
    return m_calendarPage;
}

void SettingsWindow::openCalendar()
{
    if (!m_calendarPage)
        return;
    showCalendarSchemes();
    if (m_today.isValid())
        m_calendarPage->setPreviewDate(m_today);
    m_calendarPage->show();
    m_calendarPage->raise();
    m_calendarPage->activateWindow();
}

void SettingsWindow::showCalendarSchemes()
{
    if (m_calendarPage)
        m_calendarPage->setSchemes(m_schemes.names(), m_schemes.activeName(), m_settings.values().lessonZero);
}

} // namespace kk
