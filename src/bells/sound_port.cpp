/*
 * Records each armed or withdrawn bell before telling the engine, and passes a ring for a boundary
 * on to the engine when the record grants the claim.
 */
#include "bells/sound_port.h"

namespace kk {

SoundPort::~SoundPort() = default;

void SoundPort::armRing(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic)
{
    m_ring->arm(ArmedBell{path, volumePercent, atMs, stopsMusic});
    armChanged();
}

void SoundPort::disarmRing()
{
    m_ring->disarm();
    armChanged();
}

void SoundPort::ringForBoundary(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic)
{
    if (m_ring->claim(atMs, path))
        ringNow(path, volumePercent, atMs, stopsMusic);
}

} // namespace kk
