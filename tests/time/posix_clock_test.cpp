// The shipped library on the real POSIX clock: nanosecond ticks that never run backwards.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Checks the library on its real clock: the tick rate by converting a computed tick value, then
// order and pace by comparing successive readings.
TEST(PosixClockTest, TicksAreNanoseconds) {
    const unsigned long long base = SystemTime::GetBaseTicks();
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(base + 1000000000ULL), 1.0);
}

TEST(PosixClockTest, TheCounterNeverRunsBackwards) {
    unsigned long long previous = SystemTime::GetInTicks();
    for (int i = 0; i < 100000; ++i) {
        const unsigned long long now = SystemTime::GetInTicks();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(PosixClockTest, SecondsAdvanceAtLeastAsLongAsASleep) {
    const double before = SystemTime::GetInSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // sleep_for may overrun but does not end early, so only the lower bound is tested.
    EXPECT_GE(SystemTime::GetInSeconds() - before, 0.020);
}

}  // namespace
