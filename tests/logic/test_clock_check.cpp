// When the program asks whether the clock is synchronised, and when it tells the user: at the
// start and at the first boundary of each day; the advice once that day, only for "not
// synchronised", never for "unknown".

#include "bells/clock_check.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace kk;

TEST(ClockCheck, AsksAtStartAndAtEachDaysFirstBoundaryAndAdvisesOnceADay)
{
    int asks = 0;
    ClockCheck check([&asks] { ++asks; });
    QSignalSpy messages(&check, &ClockCheck::userMessage);
    QSignalSpy states(&check, &ClockCheck::stateChanged);
    const QDate monday(2026, 12, 14);
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int asks;
        int messages;
    };
    const Step steps[] = {
        {"the start asks", [&] { check.start(); }, 1, 0},
        {"an answer at the start is no advice", [&] { check.onRead(ClockSync::NotSynchronised); }, 1, 0},
        {"the day's first boundary asks again", [&] { check.onBoundary(monday); }, 2, 0},
        {"unknown is never said to be wrong", [&] { check.onRead(ClockSync::Unknown); }, 2, 0},
        {"a later boundary of that day does not ask", [&] { check.onBoundary(monday); }, 2, 0},
        {"the next day's first boundary asks", [&] { check.onBoundary(monday.addDays(1)); }, 3, 0},
        {"not synchronised then: the advice", [&] { check.onRead(ClockSync::NotSynchronised); }, 3, 1},
        {"another answer that day: no second advice", [&] { check.onRead(ClockSync::NotSynchronised); }, 3, 1},
        {"the next day, synchronised", [&] { check.onBoundary(monday.addDays(2)); check.onRead(ClockSync::Synchronised); }, 4, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(asks, step.asks);
        EXPECT_EQ(messages.size(), step.messages);
    }
    EXPECT_EQ(messages.first().at(0).toString(), clockSyncAdvice());
    EXPECT_EQ(states.size(), 5);  // every answer reaches the tooltip
    EXPECT_EQ(check.state(), ClockSync::Synchronised);
}
