#pragma once
// Side panel. It owns the placement timer, which puts the status window where the settings say.

#include "bells/second_ticker.h"

#include <QWidget>

namespace kk {

class TForm4 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    // One placement tick for the status window.
    void Timer3Timer();

    // Placement timer. It ticks with the bell clock, so that an idle program wakes once a second.
    SecondTicker Timer3;
};

// Where the status window goes: top-left corner of a `window` on a desktop of `desktop` size.
QPoint statusWindowPosition(bool top, bool left, QSize desktop, QSize window);

} // namespace kk
