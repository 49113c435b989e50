#pragma once
// A timer that fires just after every wall-clock second. A free-running 1000 ms interval
// drifts and fires anywhere within the second; re-arming a precise single shot against the
// real clock each time keeps the tick a few milliseconds behind the boundary it must see.

#include <QObject>
#include <QTimer>

#include <functional>

namespace kk {

class SecondTicker : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the epoch; tests and benches may substitute it.
    using MsecSource = std::function<qint64()>;

    explicit SecondTicker(QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_running; }

    // How long after the boundary the tick is aimed at, to stay clear of early wake-ups.
    void setLeadMs(int ms) { m_leadMs = ms; }
    void setMsecSource(MsecSource source) { m_now = std::move(source); }

    // Delay from `nowMs` to the next aimed moment: the next whole second plus the lead.
    static int delayToNextSecond(qint64 nowMs, int leadMs);

Q_SIGNALS:
    void timeout();

private:
    void arm();
    void fire();

    QTimer m_timer;
    MsecSource m_now;
    int m_leadMs = 1;
    bool m_running = false;
};

} // namespace kk
