#pragma once
// A sound port that plays nothing and writes down every command, so that tests see what the
// bell day and the windows asked for; the test itself says when a file ends or fails, and when
// the engine would ring the armed bell. What is armed and rung is kept by the port's own record,
// as for the real one.

#include "bells/sound_port.h"

#include <QStringList>

namespace kk {

class FakeSoundPort final : public SoundPort
{
public:
    struct Command
    {
        QString what;  // "prepare", "arm", "disarm", "ring", "stopRing", "preview", "music", "stopMusic", "musicVolume"
        QByteArray path;
        int volume = -1;
        qint64 atMs = -1;
        bool stopsMusic = false;
    };

    void prepareRing(const QByteArray &path) override { log({QStringLiteral("prepare"), path}); }
    void stopRing() override { log({QStringLiteral("stopRing"), {}}); }
    void preview(const QByteArray &path, int volume) override { log({QStringLiteral("preview"), path, volume}); }
    void playMusic(const QByteArray &path, int volume) override { log({QStringLiteral("music"), path, volume}); }
    void stopMusic() override { log({QStringLiteral("stopMusic"), {}}); }
    void setMusicVolume(int volume) override { log({QStringLiteral("musicVolume"), {}, volume}); }
    bool audible() const override { return m_audible; }
    bool outputKnown() const override { return m_known; }

    void setAudible(bool audible) { m_audible = audible; }
    void setOutputKnown(bool known) { m_known = known; }

    // The commands of one kind, in order.
    QList<Command> commands(const QString &what) const
    {
        QList<Command> out;
        for (const Command &c : m_log) {
            if (c.what == what)
                out.append(c);
        }
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Command &c : m_log)
            out << c.what;
        return out;
    }
    void clear() { m_log.clear(); }

    // The engine reaches the armed bell's moment `nowMs` and rings it, as the real one would:
    // the bell rung, if any.
    std::optional<ArmedBell> ringArmed(qint64 nowMs, qint64 latenessLimitMs = 2000)
    {
        return ringRecord()->takeDue(nowMs, latenessLimitMs);
    }

    // What the engine would report.
    void finishMusic(const QByteArray &path) { Q_EMIT musicFinished(path); }
    void failMusic(const QByteArray &path) { Q_EMIT musicFailed(path, QStringLiteral("cannot be played")); }
    void startRing(const QByteArray &path, qint64 boundaryMs, qint64 latenessMs)
    {
        Q_EMIT ringStarted(path, boundaryMs, latenessMs);
    }
    void failRing(const QByteArray &path, const QString &reason, qint64 boundaryMs)
    {
        Q_EMIT ringFailed(path, reason, boundaryMs);
    }

protected:
    void armChanged() override
    {
        if (const auto armed = armedBell())
            log({QStringLiteral("arm"), armed->path, armed->volume, armed->atMs, armed->stopsMusic});
        else
            log({QStringLiteral("disarm"), {}});
    }
    void ringNow(const QByteArray &path, int volume, qint64 atMs, bool stops) override
    {
        log({QStringLiteral("ring"), path, volume, atMs, stops});
    }

private:
    void log(const Command &c) { m_log.append(c); }

    QList<Command> m_log;
    bool m_audible = true;
    bool m_known = true;
};

} // namespace kk
