// The watchdog acts when the heartbeat stops, and only then.

#include "core/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Polls every 5 ms and returns early once the count is reached. The last read after the loop still
// counts a change that came right at the deadline.
bool waitFor(const std::atomic<int> &value, int atLeast, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (value.load() < atLeast && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return value.load() >= atLeast;
}

} // namespace

TEST(Watchdog, StaysQuietWhileTheHeartBeats)
{
    std::atomic<int> hangs{0};
    kk::Watchdog dog(200ms, [&] { ++hangs; });
    // Twenty rounds of 20 ms last about 400 ms, twice the limit, so beats that did nothing would
    // show.
    for (int i = 0; i < 20; ++i) {
        dog.beat();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(hangs.load(), 0);
}

TEST(Watchdog, ActsWhenTheHeartStops)
{
    std::atomic<int> hangs{0};
    // No beat is ever sent, so the watch must run from construction.
    kk::Watchdog dog(100ms, [&] { ++hangs; });
    EXPECT_TRUE(waitFor(hangs, 1, 10s));
}
