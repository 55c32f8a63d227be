// The shipped library on the real POSIX clock: its ticks are CLOCK_MONOTONIC's nanoseconds.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <gtest/gtest.h>
#include <time.h>

namespace {

TEST(ShippedClock, TicksAreNanoseconds) {
    const unsigned long long base = SystemTime::GetBaseTicks();
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(base + 1000000000ULL), 1.0);
}

unsigned long long monotonicNanoseconds() {
    timespec now;
    EXPECT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL +
           static_cast<unsigned long long>(now.tv_nsec);
}

// The library reads the kernel's clock by its own way there: each reading, the first included,
// falls between two readings through the C library.
TEST(ShippedClock, TicksLieBetweenTheCLibrarysMonotonicReadings) {
    for (int i = 0; i < 1000; ++i) {
        const unsigned long long before = monotonicNanoseconds();
        const unsigned long long ticks = SystemTime::GetInTicks();
        const unsigned long long after = monotonicNanoseconds();
        ASSERT_LE(before, ticks) << "reading " << i;
        ASSERT_LE(ticks, after) << "reading " << i;
    }
}

}  // namespace
