/*
 * Once a second puts the status window Form1 in its place, shows or hides it and keeps it in
 * front. The constructor connects and starts Timer3, and a tick reads the live controls of Form3
 * afresh, so a changed setting takes effect at the next tick without a signal. The position itself
 * comes from a function that uses only its arguments.
 */
#include "windows/tform4.h"

#include "core/trace.h"
#include "windows/forms.h"
#include "windows/tform1.h"
#include "windows/tform2.h"
#include "windows/tform3.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>

#include <cmath>

namespace kk {

TForm4::TForm4(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Информационная панель"));
    resize(60, 300);

    connect(&Timer3, &SecondTicker::timeout, this, &TForm4::Timer3Timer);
    if (Form1)
        Form1->hide();
    Timer3.start();
}

QPoint statusWindowPosition(bool top, bool left, QSize desktop, QSize window)
{
    const int y = top ? 0 : desktop.height() - window.height();
    // Each half is rounded on its own: a desktop 1921 wide and a window 301 wide give 961 - 151 =
    // 810.
    const int x = left ? 0
                       : static_cast<int>(std::lround(desktop.width() / 2.0))
                             - static_cast<int>(std::lround(window.width() / 2.0));
    return {x, y};
}

void TForm4::Timer3Timer()
{
    if (!Form1 || !Form3)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole desktop, not its work area: at the bottom the strip lies over the taskbar.
    const QSize desktop = screen->virtualGeometry().size();
    Form1->move(statusWindowPosition(Form3->RadioButton7->isChecked(), Form3->RadioButton10->isChecked(),
                                     QSize(desktop.width(), desktop.height()), Form1->size()));
    const bool otherWindowOpen = Form3->isVisible() || (Form2 && Form2->isVisible());
    if (otherWindowOpen || !Form3->CheckBox2->isChecked())
        Form1->hide();
    else if (!Form1->isVisible())
        Form1->show();
    static bool shownOnce = false;
    if (!shownOnce && Form1->isVisible()) {
        shownOnce = true;
        trace(QStringLiteral("status window shown"));
    }
    // An open Form2 has hidden Form1 above, so at most one of these two raises runs in a tick.
    if (Form1->isVisible())
        Form1->raise();
    if (Form2 && Form2->isVisible())
        Form2->raise();
}

} // namespace kk
