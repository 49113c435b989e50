#pragma once
// Side panel. It owns the placement timer, which puts the status window where the settings say.

#include <QTimer>
#include <QWidget>

namespace kk {

class TForm4 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    // One placement tick for the status window.
    void Timer3Timer();

    QTimer Timer3;  // placement timer
};

// Where the status window goes: top-left corner of a `window` on a desktop of `desktop` size.
QPoint statusWindowPosition(bool top, bool left, QSize desktop, QSize window);

} // namespace kk
