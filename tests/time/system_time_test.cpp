// The time base's logic over the fake clock: lazy initialisation, the base, the conversion to
// seconds and the fallbacks when a query fails.
#include <QuellmoorCommon/time/SystemTime.h>
#include <gtest/gtest.h>

#include <functional>

#include "fake_clock_platform.h"

namespace {

using fake_clock::controls;

// Drives SystemTime over the fake platform, where time moves only as the controls tell it to. The
// fake and the time base are both global, so the fixture resets them before a test and the table
// tests reset them again for each row. A test sets counter and rate, makes its calls, then checks
// ticks, seconds and query counts. The counter must be set before the first call that needs the
// base, because that call fixes it.
class SystemTimeTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_clock::startAsFreshLoad(); }
};

struct ReadingCase {
    const char* name;
    std::function<void()> read;
};

TEST_F(SystemTimeTest, EachReadingThatNeedsTheBaseInitialisesOnceOnFirstUse) {
    const ReadingCase cases[] = {
        {"GetBaseTicks", [] { SystemTime::GetBaseTicks(); }},
        {"GetInSeconds()", [] { SystemTime::GetInSeconds(); }},
        {"GetInSeconds(ticks)", [] { SystemTime::GetInSeconds(12345ULL); }},
    };
    for (const ReadingCase& reading : cases) {
        SCOPED_TRACE(reading.name);
        // SetUp runs once for the whole test, so without this the second row would find the first
        // row's base and query count.
        fake_clock::startAsFreshLoad();
        controls.counter = 777;
        reading.read();
        // Checked before GetBaseTicks below, which would itself initialise the base and hide a
        // reading that had not.
        EXPECT_EQ(controls.frequencyQueries, 1);
        EXPECT_EQ(SystemTime::GetBaseTicks(), 777ULL);
        // A moved counter exposes a second initialisation: the base would become 999.
        controls.counter = 999;
        reading.read();
        EXPECT_EQ(controls.frequencyQueries, 1) << "initialised a second time";
        EXPECT_EQ(SystemTime::GetBaseTicks(), 777ULL);
    }
}

TEST_F(SystemTimeTest, GetInTicksReadsTheRawCounterAndLeavesTheBaseUnset) {
    controls.counter = 500;
    EXPECT_EQ(SystemTime::GetInTicks(), 500ULL);
    // The frequency count shows that no base was taken; asking for the base here would set it.
    EXPECT_EQ(controls.frequencyQueries, 0);

    controls.counter = 900;
    EXPECT_EQ(SystemTime::GetBaseTicks(), 900ULL) << "the base is the counter of the later call";
}

TEST_F(SystemTimeTest, FirstGetInSecondsTakesTheBaseThenReadsTheCounterAgain) {
    controls.counter = 1000;
    controls.counterStep = 10;
    // The base takes 1000 and the second query gives 1010: 10 ticks at 1000000000 a second are
    // 10e-9 s.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(), 10e-9);
    EXPECT_EQ(controls.counterQueries, 2);
    EXPECT_EQ(SystemTime::GetBaseTicks(), 1000ULL);
}

TEST_F(SystemTimeTest, FirstGetInSecondsOfAnEarlierReadingIsSlightlyNegative) {
    controls.counter = 1000;
    controls.counterStep = 10;
    const unsigned long long earlier = SystemTime::GetInTicks();
    // The earlier reading is 1000, and this call then sets the base at 1010, so the span is -10
    // ticks.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(earlier), -10e-9);
}

TEST_F(SystemTimeTest, TheBaseItselfIsExactlyZeroSeconds) {
    controls.counter = 123456789;
    // EXPECT_EQ rather than EXPECT_DOUBLE_EQ, as a span of no ticks must give zero with no
    // rounding allowance.
    EXPECT_EQ(SystemTime::GetInSeconds(SystemTime::GetBaseTicks()), 0.0);
}

struct BaseCase {
    unsigned long long frequency;
    unsigned long long base;
};

// A base below one second of ticks makes base - frequency wrap: the span must still be -1 s.
const BaseCase kBaseCases[] = {
    {1000000000ULL, 1ULL << 40},
    {3579545ULL, 987654321ULL},
    {10000000ULL, 5ULL},
    {1000ULL, 0xFFFFFFFFFFFFFF00ULL},
};

TEST_F(SystemTimeTest, InitSetsTheBaseWithoutReadingTheCounterAndOneFrequencyIsOneSecond) {
    for (const BaseCase& c : kBaseCases) {
        SCOPED_TRACE(testing::Message() << "frequency " << c.frequency << ", base " << c.base);
        fake_clock::startAsFreshLoad();
        controls.frequency = c.frequency;
        SystemTime::Init(c.base);
        EXPECT_EQ(controls.counterQueries, 0);
        EXPECT_EQ(SystemTime::GetBaseTicks(), c.base);
        // For the last row this sum wraps too: 1000 ticks past 2^64 - 256 is 744, which must still
        // read as 1 s.
        EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(c.base + c.frequency), 1.0);
        EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(c.base - c.frequency), -1.0);
    }
}

TEST_F(SystemTimeTest, NowBehindTheBaseIsTheNegativeSpanLikeTheArgumentForm) {
    controls.counter = 5000;
    // The counter stays at 5000 while the base lies 2000000000 ticks ahead, so the span is -2 s,
    // not a huge unsigned one.
    SystemTime::Init(5000 + 2 * controls.frequency);
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(), -2.0);
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(SystemTime::GetInTicks()), -2.0);
}

TEST_F(SystemTimeTest, InitAgainQueriesTheFrequencyAndMovesTheBase) {
    controls.counter = 1000;
    SystemTime::Init(0);
    controls.counter = 1000 + 3 * controls.frequency;
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(), 3.0);

    controls.frequency = 1000;
    SystemTime::Init(0);
    EXPECT_EQ(controls.frequencyQueries, 2);
    EXPECT_EQ(SystemTime::GetInSeconds(), 0.0);
    EXPECT_EQ(SystemTime::GetBaseTicks(), controls.counter);
    // Shows the new rate in use: at the first rate these 1000 ticks would be a millionth of a
    // second.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(controls.counter + 1000), 1.0);
}

TEST_F(SystemTimeTest, InitZeroTakesTheCounterEvenWhenAlreadyInitialised) {
    controls.counter = 42;
    // A base of 7 differs from the counter's 42, so the check can tell whether the second Init
    // replaced it.
    SystemTime::Init(7);
    SystemTime::Init(0);
    EXPECT_EQ(SystemTime::GetBaseTicks(), 42ULL);
}

struct FailureCase {
    const char* name;
    bool frequencyFails;
    bool counterFails;
    unsigned long long ticksNow;        // what GetInTicks returns
    unsigned long long ticksPerSecond;  // the rate the seconds are counted in
};

TEST_F(SystemTimeTest, EachFailingQueryFallsBackOnItsOwn) {
    const FailureCase cases[] = {
        {"nothing fails", false, false, 5000000000ULL, 1000000000ULL},
        {"frequency fails", true, false, 5000000000ULL, 1000ULL},
        {"counter fails", false, true, 86400000ULL, 1000000000ULL},
        {"both fail", true, true, 86400000ULL, 1000ULL},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake_clock::startAsFreshLoad();
        controls.counter = 5000000000ULL;
        controls.milliseconds = 86400000ULL;
        controls.frequencyFails = c.frequencyFails;
        controls.counterFails = c.counterFails;

        EXPECT_EQ(SystemTime::GetInTicks(), c.ticksNow);
        EXPECT_EQ(SystemTime::GetBaseTicks(), c.ticksNow);
        // With only the frequency failing, the counter's ticks are kept and the rate drops to
        // 1000: 5000001000 reads as 1 s.
        EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(c.ticksNow + c.ticksPerSecond), 1.0);
    }
}

TEST_F(SystemTimeTest, EachReadingChoosesItsSourceAfresh) {
    controls.counter = 7000;
    controls.milliseconds = 3;
    controls.counterFails = true;
    EXPECT_EQ(SystemTime::GetInTicks(), 3ULL);
    controls.counterFails = false;
    EXPECT_EQ(SystemTime::GetInTicks(), 7000ULL);
}

}  // namespace
