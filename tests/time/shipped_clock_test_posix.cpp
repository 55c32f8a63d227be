// The shipped library on the real POSIX clock: its ticks are nanoseconds.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <gtest/gtest.h>

namespace {

TEST(ShippedClock, TicksAreNanoseconds) {
    const unsigned long long base = SystemTime::GetBaseTicks();
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(base + 1000000000ULL), 1.0);
}

}  // namespace
