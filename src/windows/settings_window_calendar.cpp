// The settings window's way to the calendar of dated days: a button below the other settings and
// the calendar page in a window of its own, modal to the settings window and kept in step with the
// scheme list while it is open.
#include "windows/settings_window.h"

#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "windows/calendar_page.h"
#include "windows/confirm_dialog.h"

#include <QPushButton>
#include <QScreen>

#include <algorithm>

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
    // Nothing of the settings window can be clicked while the page is open: a scheme deleted or a
    // source switched behind it would leave it showing what no longer is.
    m_calendarPage->setWindowModality(Qt::WindowModal);
    m_calendarPage->setWindowTitle(QStringLiteral("Календарь звонков"));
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
    // Never over the delete question: it holds the window until it is answered.
    if (!m_calendarPage || m_confirm->isWaiting())
        return;
    showCalendarSchemes();
    if (m_today.isValid())
        m_calendarPage->setPreviewDate(m_today);
    if (!m_calendarPage->isVisible())
        placeCalendar();
    m_calendarPage->show();
    m_calendarPage->raise();
    m_calendarPage->activateWindow();
}

void SettingsWindow::placeCalendar()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The page's frame is the settings window's: the same window manager draws both.
    const QMargins frame = frameOf(this);
    const QSize room = area.size().shrunkBy(frame);
    m_calendarPage->resize(m_calendarPage->sizeHint().boundedTo(room).expandedTo(m_calendarPage->minimumSizeHint()));
    const QSize outer = m_calendarPage->size().grownBy(frame);
    // Centred over the settings window, and wholly on the free area.
    QPoint at = frameGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2);
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    m_calendarPage->move(at);
}

void SettingsWindow::showCalendarSchemes()
{
    if (m_calendarPage)
        m_calendarPage->setSchemes(m_schemes.names(), m_schemes.activeName(), m_settings.values().lessonZero);
}

} // namespace kk
