#pragma once
// Status window: the thin always-on-top strip that shows the bell clock's state.
// It owns the bell clock (Timer2), the ring player and the break music.

#include "bells/ring_kind.h"
#include "bells/second_ticker.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace kk {

class Clock;
class RingPlayer;
class BreakMusic;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // `clock` tells the bell clock the time; it must outlive the window.
    explicit TForm1(Clock &clock, QWidget *parent = nullptr);
    ~TForm1() override;

    // One tick of the bell clock.
    void Soob();
    // Makes scheme `im` the active one; the next tick adopts its state silently.
    void LoadFile(const QString &im);
    static QString DenNed(int i);

    // The status text exactly as the clock wrote it (lines joined by CR LF).
    QString statusText() const { return m_statusText; }
    void setStatusText(const QString &text);

    // Runs a ring of `kind` as the sound settings of the settings window say.
    void Ring(RingKind kind);
    RingPlayer *ringPlayer();

    QLabel *Label1 = nullptr;
    QLabel *Image1 = nullptr;  // light arrow, previous scheme
    QLabel *Image2 = nullptr;  // light arrow, next scheme
    QLabel *Image3 = nullptr;  // dark arrow, previous scheme
    QLabel *Image4 = nullptr;  // dark arrow, next scheme
    SecondTicker Timer2;       // bell clock
    RingPlayer *MediaPlayer1 = nullptr;  // rings; see ringPlayer()
    BreakMusic *MediaPlayer2 = nullptr;  // break music with its timer

Q_SIGNALS:
    // Every ring the clock asks for, whether or not a file is then played.
    void ringRequested(kk::RingKind kind);
    void ticked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void prepareNextRing(RingKind kind, int secondsAhead);
    QString chooseFile(RingKind kind, bool preferPrepared);
    QString activeSchemeName() const;

    Clock &m_clock;
    QString m_statusText;
    RingKind m_preparedKind = RingKind::None;
    QString m_preparedFile;
};

} // namespace kk
