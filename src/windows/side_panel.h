#pragma once
// The side panel: three picture buttons at the left screen edge, of which only an 8-pixel strip
// shows until the pointer touches it; they slide out, wait a second and slide back. They open the
// timetable, the canteen menu and the day's bells.

#include "core/user_message.h"
#include "desktop/side_panel_motion.h"

#include <QTimer>
#include <QWidget>

#include <array>

namespace kk {

class SidePanel : public QWidget
{
    Q_OBJECT
public:
    enum class Button { Timetable, Menu, Bells };

    explicit SidePanel(QWidget *parent = nullptr);

    // The timetable and the menu come from the content server; without it their buttons only say so.
    void setServerMode(bool on) { m_serverMode = on; }
    // Keeps the panel at the left edge, half-way down `screen`, while it is in and idle.
    void place(const QRect &screen);
    void slideIn();
    const SidePanelMotion &motion() const { return m_motion; }
    QWidget *button(Button which) const { return m_buttons[static_cast<unsigned>(which)]; }

Q_SIGNALS:
    void timetableWanted();
    void menuWanted();
    void bellsWanted();
    // A button that needs the content server was clicked in local mode: the user is told so.
    void userMessage(const QString &text, kk::MessageKind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clicked(Button which);
    void animate();
    void applyMotion();
    void clipToScreen();

    SidePanelMotion m_motion;
    std::array<QWidget *, 3> m_buttons{};
    QTimer m_stepTimer;
    QTimer m_autoHide;
    bool m_serverMode = false;
    QRect m_screen;  // the screen the panel lies on, as last placed
};

} // namespace kk
