// The side panel's slide, tick by tick: the three buttons follow each other four ticks apart,
// each direction takes thirteen ticks, and the pointer does nothing until the panel is back in.

#include "desktop/side_panel_motion.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace kk;

namespace {

// What can be seen after one tick: the positions of the three buttons and the width of the panel.
struct Frame
{
    int x1, x2, x3, width;
};

// Steps until the motion reports its end. The frame of the last tick is kept too, since step()
// returns false on the tick that settles the buttons.
std::vector<Frame> run(SidePanelMotion &motion)
{
    std::vector<Frame> frames;
    bool going = true;
    // The limit of 100 ends the loop if a motion never stops; the size check then fails.
    while (going && frames.size() < 100) {
        going = motion.step();
        frames.push_back({motion.buttonX(0), motion.buttonX(1), motion.buttonX(2), motion.width()});
    }
    return frames;
}

void expectFrames(const std::vector<Frame> &got, const std::vector<Frame> &want)
{
    // Fatal, because the loop indexes both lists by the expected size.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tick " << i + 1);
        EXPECT_EQ(got[i].x1, want[i].x1);
        EXPECT_EQ(got[i].x2, want[i].x2);
        EXPECT_EQ(got[i].x3, want[i].x3);
        EXPECT_EQ(got[i].width, want[i].width);
    }
}

} // namespace

TEST(SidePanelMotion, SlidesOutAndBackInThirteenTicksEach)
{
    SidePanelMotion motion;
    ASSERT_TRUE(motion.pointerOver());
    // Each button moves 20 a tick, and the next one starts on the tick the one before reaches 100.
    // The width is 105 plus the furthest button, so 80 gives 185. The thirteenth tick settles all
    // at 97, width 202.
    expectFrames(run(motion), {
                                  {20, 0, 0, 125},   {40, 0, 0, 145},    {60, 0, 0, 165},    {80, 0, 0, 185},
                                  {100, 20, 0, 205}, {100, 40, 0, 205},  {100, 60, 0, 205},  {100, 80, 0, 205},
                                  {100, 100, 20, 205}, {100, 100, 40, 205}, {100, 100, 60, 205}, {100, 100, 80, 205},
                                  {97, 97, 97, 202},
                              });
    EXPECT_EQ(motion.stage(), SidePanelMotion::Stage::Out);
    EXPECT_TRUE(motion.cameOut());

    // Out and waiting: the pointer does nothing.
    EXPECT_FALSE(motion.pointerOver());

    motion.slideIn();
    // Going back, a button waits until the one before has gone from 17 to -3. The width shrinks
    // only with the third button, and the last tick sets everything to 0.
    expectFrames(run(motion), {
                                  {77, 97, 97, 202}, {57, 97, 97, 202}, {37, 97, 97, 202}, {17, 97, 97, 202},
                                  {-3, 77, 97, 202}, {-3, 57, 97, 202}, {-3, 37, 97, 202}, {-3, 17, 97, 202},
                                  {-3, -3, 77, 182}, {-3, -3, 57, 162}, {-3, -3, 37, 142}, {-3, -3, 17, 122},
                                  {0, 0, 0, 105},
                              });
    EXPECT_EQ(motion.stage(), SidePanelMotion::Stage::In);
    EXPECT_FALSE(motion.cameOut());
    EXPECT_TRUE(motion.pointerOver());
}

TEST(SidePanelMotion, AClickWhileSlidingOutTurnsBackFromWhereTheButtonsAre)
{
    SidePanelMotion motion;
    motion.pointerOver();
    // Six ticks match the sixth frame of the full slide: 100, 40, 0.
    for (int i = 0; i < 6; ++i)
        motion.step();
    EXPECT_EQ(motion.buttonX(0), 100);
    EXPECT_EQ(motion.buttonX(1), 40);
    EXPECT_FALSE(motion.pointerOver());  // still moving

    motion.slideIn();
    const std::vector<Frame> back = run(motion);
    // One tick back from 100, so the turn starts from the current position and not from the
    // settled 97.
    EXPECT_EQ(back.front().x1, 80);
    EXPECT_EQ(back.front().x2, 40);  // waits until the first is under 17
    const Frame last = back.back();
    EXPECT_EQ(last.x1, 0);
    EXPECT_EQ(last.x2, 0);
    EXPECT_EQ(last.x3, 0);
    EXPECT_EQ(last.width, 105);
    EXPECT_EQ(motion.stage(), SidePanelMotion::Stage::In);
}
