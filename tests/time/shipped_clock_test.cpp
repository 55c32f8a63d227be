// The shipped library on the platform's real counter, whichever it is: it never runs backwards
// and keeps pace with the time that passes.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(ShippedClock, TheCounterNeverRunsBackwards) {
    unsigned long long previous = SystemTime::GetInTicks();
    for (int i = 0; i < 100000; ++i) {
        const unsigned long long now = SystemTime::GetInTicks();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(ShippedClock, SecondsAdvanceAtLeastAsLongAsASleep) {
    const double before = SystemTime::GetInSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(SystemTime::GetInSeconds() - before, 0.020);
}

}  // namespace
