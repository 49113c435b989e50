#pragma once
// The program's icon in the notification area and its menu: the front door to the settings, the
// timetable, the canteen menu, the ring journal, the reload of the schemes, what this copy is and
// where it keeps things («О программе»), and the exit. At login the tray host
// often starts after the program, and some desktops have none: the icon appears as soon as a tray
// exists, and the same menu serves as the strip's context menu.

#include <QIcon>
#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kk {

class TrayPresence : public QObject
{
    Q_OBJECT
public:
    // How long the program waits for a tray before it tells the user how to do without one.
    // The environment variable KOLOKORD_NO_TRAY_GRACE_SECONDS shortens it for tests.
    static constexpr int kNoTrayGraceSeconds = 20;

    // `iconPath` is the program's logo; a picture drawn here stands in when it cannot be read.
    explicit TrayPresence(const QString &iconPath, QObject *parent = nullptr);
    ~TrayPresence() override;

    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    bool iconShown() const;

    // The timetable and the canteen menu come from the content server: off in local mode.
    void setServerMode(bool on);

    // Once a second from the start of the copy that runs (a second copy never shows an icon):
    // shows the icon when a tray has come; after the grace time without one, says so once
    // through noTray().
    void poll();

    static QIcon drawnIcon();

    // The tooltip's second line: whether the clock is synchronised.
    void setClockSyncText(const QString &text);

Q_SIGNALS:
    void settingsWanted();
    void reloadWanted();
    void timetableWanted();
    void menuWanted();
    void journalWanted();
    void aboutWanted();
    void exitWanted();
    // The menu is on screen: the strip's placement pauses meanwhile.
    void menuOpenChanged(bool open);
    void noTray();

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QAction *m_timetableAction = nullptr;
    QAction *m_menuAction = nullptr;
    int m_graceSeconds = kNoTrayGraceSeconds;
    int m_secondsWithoutTray = 0;
    bool m_toldNoTray = false;
};

} // namespace kk
