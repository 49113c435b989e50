#pragma once
// The side panel's slide: where its three buttons and its width are after each animation step.
// Pure, so that every tick of the motion can be checked without a window.

#include <array>

namespace kk {

class SidePanelMotion
{
public:
    static constexpr int kHidden = 97;     // how far the panel sits left of the screen edge
    static constexpr int kStep = 20;       // pixels per tick
    static constexpr int kButtonWidth = 105;

    enum class Stage { In, Moving, FinalStep, Out };

    // The pointer reached a button: slides out if the panel is in and idle; true if it started.
    bool pointerOver();
    // Slides back from wherever the buttons are (the auto-hide, or a click).
    void slideIn();
    // One animation tick. Returns true while the animation must go on ticking.
    bool step();

    Stage stage() const { return m_stage; }
    bool outward() const { return m_outward; }
    // Just reached the out position: the auto-hide wait starts now.
    bool cameOut() const { return m_cameOut; }
    int width() const { return m_width; }
    int buttonX(int index) const { return m_x[static_cast<unsigned>(index)]; }

private:
    Stage m_stage = Stage::In;
    bool m_outward = true;
    bool m_cameOut = false;
    int m_width = kButtonWidth;
    std::array<int, 3> m_x{0, 0, 0};
};

} // namespace kk
