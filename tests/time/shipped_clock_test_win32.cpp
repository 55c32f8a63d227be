// The shipped library on Windows: its ticks are the performance counter's, at its frequency.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Compares the library with direct calls to the Windows performance counter: a tick reading must
// fall between two direct ones, and ticks must convert to seconds at the queried frequency.
unsigned long long performanceCounter() {
    LARGE_INTEGER counter;
    EXPECT_TRUE(QueryPerformanceCounter(&counter));
    return static_cast<unsigned long long>(counter.QuadPart);
}

TEST(ShippedClock, TicksAreThePerformanceCounter) {
    const unsigned long long before = performanceCounter();
    const unsigned long long ticks = SystemTime::GetInTicks();
    const unsigned long long after = performanceCounter();
    EXPECT_LE(before, ticks);
    EXPECT_LE(ticks, after);
}

TEST(ShippedClock, OneSecondIsThePerformanceFrequency) {
    LARGE_INTEGER frequency;
    // The spans below are built from this value, so a failed query ends the test here.
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    const unsigned long long base = SystemTime::GetBaseTicks();
    const auto perSecond = static_cast<unsigned long long>(frequency.QuadPart);
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(base + perSecond), 1.0);
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(base + perSecond / 4), 0.25);
}

}  // namespace
