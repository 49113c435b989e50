#pragma once
// The frame counter of the empty-state animation: it runs up to the last frame and back down
// to the first, again and again.

namespace kk {

struct PingPongFrames
{
    static constexpr int kLastFrame = 74;
    int frame = 0;
    int step = 1;

    // The frame to show now; the counter then moves on, turning at either end.
    int next()
    {
        const int shown = frame;
        frame += step;
        if (frame == kLastFrame || frame == 0)
            step = -step;
        return shown;
    }
};

} // namespace kk
