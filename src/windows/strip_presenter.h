#pragma once
// Places the status strip and the side panel on the primary screen and decides, by one rule,
// whether the strip shows: at each second, when something it depends on changes, and when the
// day asks for it.

#include "desktop/strip_placement.h"

#include <QObject>

#include <functional>

namespace kk {

class Settings;
class SidePanel;
class StatusStrip;

class StripPresenter : public QObject
{
    Q_OBJECT
public:
    // All must outlive the presenter. `otherWindowOpen` says whether the settings or the
    // timetable window is open.
    StripPresenter(const Settings &settings, StatusStrip &strip, SidePanel &panel, std::function<bool()> otherWindowOpen,
                   QObject *parent = nullptr);

    // The copy that runs places the strip; a second copy never shows one.
    void setRunning(bool running) { m_running = running; }
    // While the tray menu is open nothing is moved or shown over it; when it closes, the strip
    // is placed again.
    void setTrayMenuOpen(bool open);

    // Places the strip and the side panel and shows or hides the strip by the rule.
    void place();
    // A state of the day with a text of its own wants the strip seen at once, if the rule lets it.
    void showIfAllowed();

Q_SIGNALS:
    // The strip and the panel were placed: a window that must stay above them may rise now.
    void placed();

private:
    StripConditions conditions() const;

    const Settings &m_settings;
    StatusStrip &m_strip;
    SidePanel &m_panel;
    std::function<bool()> m_otherWindowOpen;
    bool m_running = false;
    bool m_trayMenuOpen = false;
    bool m_shownOnce = false;
};

} // namespace kk
