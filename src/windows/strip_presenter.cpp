// The strip's place and visibility, and the side panel's place.

#include "windows/strip_presenter.h"

#include "core/settings.h"
#include "core/trace.h"
#include "windows/side_panel.h"
#include "windows/status_strip.h"

#include <QGuiApplication>
#include <QScreen>

namespace kk {

// Gathers the conditions that decide whether the strip may be seen, has stripAction() turn them
// into an action, and carries it out on the strip and side panel. Conditions are read afresh on
// each call. The settings, strip and panel are held by reference and must outlive the presenter.
StripPresenter::StripPresenter(const Settings &settings, StatusStrip &strip, SidePanel &panel,
                               std::function<bool()> otherWindowOpen, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_strip(strip)
    , m_panel(panel)
    , m_otherWindowOpen(std::move(otherWindowOpen))
{
}

StripConditions StripPresenter::conditions() const
{
    StripConditions c;
    c.running = m_running;
    c.switchedOn = m_settings.values().stripShown;
    c.trayMenuOpen = m_trayMenuOpen;
    c.otherWindowOpen = m_otherWindowOpen();
    return c;
}

// Opening the menu only records the fact; closing it places everything again.
void StripPresenter::setTrayMenuOpen(bool open)
{
    m_trayMenuOpen = open;
    if (!open)
        place();
}

void StripPresenter::place()
{
    // Leave ends the call before anything moves, and placed() is not emitted.
    const StripAction action = stripAction(conditions());
    if (action == StripAction::Leave)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_panel.place(screen->geometry());
    if (m_panel.isVisible())
        m_panel.raise();
    // The whole primary screen, not its work area: at the bottom the strip lies over the taskbar.
    m_strip.move(stripPosition(m_settings.values().placement, screen->geometry(), m_strip.size()));
    // The strip has already been moved, so it appears at its new place.
    if (action == StripAction::Hide)
        m_strip.hide();
    else if (!m_strip.isVisible())
        m_strip.show();
    // Traced once per presenter, at the first placement that finds the strip visible.
    if (!m_shownOnce && m_strip.isVisible()) {
        m_shownOnce = true;
        trace(QStringLiteral("status window shown"));
    }
    if (m_strip.isVisible())
        m_strip.raise();
    Q_EMIT placed();
}

// Unlike place(), this never hides, moves or raises anything and does not emit placed().
void StripPresenter::showIfAllowed()
{
    if (stripAction(conditions()) == StripAction::Show && !m_strip.isVisible())
        m_strip.show();
}

} // namespace kk
