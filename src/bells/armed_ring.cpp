/*
 * Decides under one mutex which of two callers rings a boundary. takeDue() hands out the armed
 * bell once its moment has come, and claim() answers the tick; both record the boundary in m_rung,
 * and arm() and claim() compare against it, so a boundary one caller took is refused to the other.
 * A bell that came due too late stays in m_armed with m_passed set, until claim() reaches its
 * boundary or arm() or disarm() clears it.
 */
#include "bells/armed_ring.h"

namespace kk {

bool ArmedRing::arm(const ArmedBell &bell)
{
    std::lock_guard lock(m_mutex);
    m_passed = false;
    // The test for a negative time is needed because m_rung starts at -1: a bell with the default
    // atMs would otherwise match a boundary that never rang.
    if (bell.atMs >= 0 && bell.atMs == m_rung.atMs) {
        m_armed.reset();
        return false;
    }
    m_armed = bell;
    return true;
}

void ArmedRing::disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed.reset();
    m_passed = false;
}

std::optional<ArmedBell> ArmedRing::armed() const
{
    std::lock_guard lock(m_mutex);
    return m_armed;
}

std::optional<ArmedBell> ArmedRing::waiting() const
{
    std::lock_guard lock(m_mutex);
    if (m_passed)
        return std::nullopt;
    return m_armed;
}

RungBoundary ArmedRing::lastRung() const
{
    std::lock_guard lock(m_mutex);
    return m_rung;
}

std::optional<ArmedBell> ArmedRing::takeDue(qint64 nowMs, qint64 latenessLimitMs)
{
    std::lock_guard lock(m_mutex);
    if (!m_armed || m_passed || nowMs < m_armed->atMs)
        return std::nullopt;
    // The limit itself still rings: with atMs 10000 and a limit of 2000, 12000 is on time and
    // 12001 is passed over.
    if (nowMs - m_armed->atMs > latenessLimitMs) {
        // Kept for the tick: it rings the file chosen for this boundary if the day still wants it.
        m_passed = true;
        return std::nullopt;
    }
    const ArmedBell bell = *m_armed;
    m_armed.reset();
    m_rung = RungBoundary{bell.atMs, bell.path, false};
    return bell;
}

bool ArmedRing::claim(qint64 atMs, const QByteArray &path)
{
    if (atMs < 0)
        return !path.isEmpty();
    std::lock_guard lock(m_mutex);
    if (atMs == m_rung.atMs) {
        m_rung.reached = true;
        return false;
    }
    // A bell armed for another moment is left as it is.
    if (m_armed && m_armed->atMs == atMs) {
        m_armed.reset();  // the tick rings this boundary in the armed bell's place
        m_passed = false;
    }
    m_rung = RungBoundary{atMs, path, true};
    return !path.isEmpty();
}

} // namespace kk
