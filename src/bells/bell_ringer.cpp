// The ring of a boundary and the bell armed ahead of it, on the sound port.

#include "bells/bell_ringer.h"

#include "bells/sound_port.h"
#include "core/settings.h"
#include "core/trace.h"

namespace kk {

namespace {
// A lesson bell or the end of the day silences the break music at its moment.
bool stopsMusic(RingKind kind)
{
    return kind == RingKind::Begin || kind == RingKind::End;
}
} // namespace

BellRinger::BellRinger(Settings &settings, SoundPort &sound, const ProgramFolder &folder, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_sound(sound)
    , m_folder(folder)
{
    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        switch (key) {
        case SettingKey::AnnouncementsOn:
        case SettingKey::VoiceMode:
        case SettingKey::AnnouncementVolume:
        case SettingKey::BeginSound:
        case SettingKey::BreakSound:
        case SettingKey::EndSound:
        case SettingKey::BreakInsteadOfEnd:
        case SettingKey::RingOffset:
            // The armed bell was chosen under the old settings; the next tick arms it anew.
            disarm();
            break;
        default:
            break;
        }
    });
}

QByteArray BellRinger::chooseFile(RingKind kind)
{
    RingContext context;
    context.settings = &m_settings.values();
    context.library = &m_library;
    context.folder = &m_folder;
    context.lastScheme = m_lastScheme;
    return chooseRingFile(kind, context, uniformRandomIndex);
}

std::optional<QByteArray> BellRinger::ring(RingKind kind, qint64 atMs)
{
    // The engine may take the armed bell at any moment until the port claims the boundary: read
    // the armed bell before the boundary rung last, so that a bell taken in between is still
    // seen, in one or the other, and its file is the one that rings and is journaled.
    const std::optional<ArmedBell> armed = m_sound.armedBell();
    const RungBoundary last = m_sound.lastRung();
    const bool rungByArm = atMs >= 0 && last.atMs == atMs;
    if (rungByArm && last.reached)
        return std::nullopt;  // a step back of the clock: reached before
    Q_EMIT ringRequested(kind);
    trace(QStringLiteral("ring ") + (kind == RingKind::Begin ? QStringLiteral("begin") : kind == RingKind::Break ? QStringLiteral("break") : QStringLiteral("end")));
    // The file armed for this very boundary rings: a random choice is made once.
    QByteArray file;
    if (rungByArm)
        file = last.path;
    else if (armed && armed->atMs == atMs && atMs >= 0)
        file = armed->path;
    else
        file = chooseFile(kind);
    m_sound.ringForBoundary(file, m_settings.values().announcementVolume, atMs, stopsMusic(kind));
    return file;
}

void BellRinger::arm(RingKind kind, qint64 atMs)
{
    const std::optional<ArmedBell> armed = m_sound.armedBell();
    if ((armed && armed->atMs == atMs) || atMs == m_sound.lastRung().atMs)
        return;
    const QByteArray file = chooseFile(kind);
    if (file.isEmpty()) {
        disarm();  // nothing to ring there: the bell armed for another moment must not ring either
        return;
    }
    m_sound.prepareRing(file);
    m_sound.armRing(file, m_settings.values().announcementVolume, atMs, stopsMusic(kind));
}

RungBoundary BellRinger::lastRung() const
{
    return m_sound.lastRung();
}

void BellRinger::disarm()
{
    if (!m_sound.armedBell())
        return;
    m_sound.disarmRing();
}

} // namespace kk
