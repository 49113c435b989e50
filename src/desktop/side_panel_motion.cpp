/*
 * Moves three button offsets and the panel's width one tick at a time, in a staggered slide.
 * pointerOver or slideIn sets the direction and the Moving stage; the caller then repeats step
 * until it returns false. Steps of 20 overshoot 97, so the last tick snaps everything to exact
 * values.
 */
#include "desktop/side_panel_motion.h"

namespace kk {

bool SidePanelMotion::pointerOver()
{
    if (m_stage != Stage::In)
        return false;  // moving or out: the pointer does nothing until the panel is fully in
    m_stage = Stage::Moving;
    m_outward = true;
    return true;
}

void SidePanelMotion::slideIn()
{
    // Offsets and width are kept, so a slide out can turn back halfway.
    m_outward = false;
    m_stage = Stage::Moving;
}

bool SidePanelMotion::step()
{
    constexpr int F = kHidden;
    constexpr int S = kStep;
    int &x1 = m_x[0];
    int &x2 = m_x[1];
    int &x3 = m_x[2];
    // True only after the tick that arrives, until the next step.
    m_cameOut = false;
    if (m_outward) {
        if (m_stage == Stage::Moving) {
            if (x1 <= F) {
                x1 += S;
                // Only the first button widens the panel on the way out: five ticks take it from
                // 105 to 205.
                m_width += S;
            }
            // Each button follows the one before it four steps behind.
            if (x1 > 4 * S && x2 < F)
                x2 += S;
            if (x2 > 4 * S && x3 < F)
                x3 += S;
            // From rest the buttons reach 100 at ticks 5, 9 and 13, so this holds at tick 13, and
            // the block below finishes in the same tick.
            if (x1 > F && x2 > F && x3 > F)
                m_stage = Stage::FinalStep;
        }
        if (m_stage == Stage::FinalStep) {
            if (x1 > F + S) {
                m_width -= S;
                x1 -= S;
                x2 -= S;
                x3 -= S;
            } else {
                m_width = kButtonWidth + F;
                x1 = x2 = x3 = F;
                m_stage = Stage::Out;
                m_cameOut = true;
                return false;
            }
        }
        return m_stage == Stage::Moving || m_stage == Stage::FinalStep;
    }

    if (m_stage == Stage::Moving) {
        if (x1 > 0)
            x1 -= S;
        if (x1 < F - 4 * S && x2 > 0)
            x2 -= S;
        // On the way in the width shrinks with the last button, so the panel stays wide enough
        // until the others are back.
        if (x2 < F - 4 * S && x3 > 0) {
            x3 -= S;
            m_width -= S;
        }
        if (x1 <= 0 && x2 <= 0 && x3 <= 0)
            m_stage = Stage::FinalStep;
    }
    if (m_stage == Stage::FinalStep && x1 <= 0) {
        // From 97 the offsets end at -3 and the width at 102; both are set right here, also after
        // a slide turned back early.
        x1 = x2 = x3 = 0;
        m_width = kButtonWidth;
        m_stage = Stage::In;
        return false;
    }
    return m_stage == Stage::Moving || m_stage == Stage::FinalStep;
}

} // namespace kk
