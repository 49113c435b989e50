#pragma once
// The panel shown when a date has no timetable or menu: a swinging bell in a green arc, drawn
// frame by frame, with a tilted empty page beside it.

#include "timetable/empty_state_animation.h"

#include <QWidget>

class QTimer;

namespace kk {

class EmptyStatePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFrameInterval = 40;  // ms

    explicit EmptyStatePanel(QWidget *parent = nullptr);

    void start();
    void stop();
    bool running() const;
    // The frame shown now, 0..74.
    int frame() const { return m_shown; }
    // Shows the next frame; the timer calls this every 40 ms.
    void advance();

    // Room for the whole picture: the arc and the page beside it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    PingPongFrames m_frames;
    int m_shown = 0;
};

} // namespace kk
