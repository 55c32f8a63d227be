// The time base's logic over the fake clock: lazy initialisation, the base, the conversion to
// seconds and the fallbacks when a query fails.
#include <QuellmoorCommon/time/SystemTime.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "fake_clock_platform.h"

namespace {

using fake_clock::controls;

// Tests SystemTime's base and conversion over the fake platform, mostly with one behaviour to a
// test. Two fixtures share the same reset: this one leaves the base unset, so that a test can
// watch the first use take it, while the parameterised one also calls Init with its case's base.
// Tests steer the clock through the global controls and read the query counts back as evidence of
// what the library did. Controls that a call depends on must be set before that call.
class TimeBase : public ::testing::Test {
  protected:
    void SetUp() override { fake_clock::startAsFreshLoad(); }
};

struct ReadingCase {
    const char* name;
    std::function<void()> read;
};

TEST_F(TimeBase, TheBaseIsTakenOnceOnFirstUse) {
    const ReadingCase cases[] = {
        {"GetBaseTicks", [] { SystemTime::GetBaseTicks(); }},
        {"GetInSeconds()", [] { SystemTime::GetInSeconds(); }},
        {"GetInSeconds(ticks)", [] { SystemTime::GetInSeconds(12345ULL); }},
    };
    for (const ReadingCase& reading : cases) {
        SCOPED_TRACE(reading.name);
        // Rows share one test body, so the base and counts left by the previous row have to be
        // cleared here.
        fake_clock::startAsFreshLoad();
        controls.counter = 777;
        reading.read();
        // This has to precede GetBaseTicks, which initialises on first use and would mask a
        // reading that failed to.
        EXPECT_EQ(controls.frequencyQueries, 1);
        EXPECT_EQ(SystemTime::GetBaseTicks(), 777ULL);
        controls.counter = 999;
        // Repeats the reading with the counter at 999; a base taken again would show that value
        // instead of 777.
        reading.read();
        EXPECT_EQ(controls.frequencyQueries, 1) << "initialised a second time";
        EXPECT_EQ(SystemTime::GetBaseTicks(), 777ULL);
    }
}

TEST_F(TimeBase, GetInTicksIsTheRawCounter) {
    controls.counter = 500;
    EXPECT_EQ(SystemTime::GetInTicks(), 500ULL);
}

TEST_F(TimeBase, GetInTicksLeavesTheBaseUnset) {
    controls.counter = 500;
    SystemTime::GetInTicks();
    // An initialisation would have queried the frequency, so a count of zero shows the base is
    // still unset without touching it.
    EXPECT_EQ(controls.frequencyQueries, 0);

    controls.counter = 900;
    EXPECT_EQ(SystemTime::GetBaseTicks(), 900ULL) << "the base is the counter of the later call";
}

TEST_F(TimeBase, FirstGetInSecondsReadsAgainAfterTheBase) {
    controls.counter = 1000;
    controls.counterStep = 10;
    // One query sets the base to 1000 and another reads 1010, leaving 10 ticks, or 10e-9 s at the
    // default rate.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(), 10e-9);
    EXPECT_EQ(controls.counterQueries, 2);
    EXPECT_EQ(SystemTime::GetBaseTicks(), 1000ULL);
}

TEST_F(TimeBase, AReadingBeforeTheBaseIsSlightlyNegative) {
    controls.counter = 1000;
    controls.counterStep = 10;
    const unsigned long long earlier = SystemTime::GetInTicks();
    // GetInTicks got 1000 and set no base; the base is taken in this call at 1010, ten ticks
    // later.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(earlier), -10e-9);
}

TEST_F(TimeBase, TheBaseIsExactlyZeroSeconds) {
    controls.counter = 123456789;
    EXPECT_EQ(SystemTime::GetInSeconds(SystemTime::GetBaseTicks()), 0.0);
}

struct BaseCase {
    // Also the suffix of the generated test's name, so it must be unique in the table and hold
    // only characters GoogleTest accepts there.
    const char* name;
    unsigned long long frequency;
    unsigned long long base;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in BaseCase's namespace;
// failures then show the case's name, not its bytes.
void PrintTo(const BaseCase& c, std::ostream* out) { *out << c.name; }

// A fresh load given its base by Init, at the case's counter frequency.
class TimeBaseTable : public ::testing::TestWithParam<BaseCase> {
  protected:
    void SetUp() override {
        fake_clock::startAsFreshLoad();
        // Set after the reset, which restores the default rate, and before Init, which queries it.
        controls.frequency = GetParam().frequency;
        SystemTime::Init(GetParam().base);
    }
};

TEST_P(TimeBaseTable, SetsTheBaseWithoutReadingTheCounter) {
    // SetUp's Init is the call under test: given a base other than zero, it must not query the
    // counter.
    EXPECT_EQ(controls.counterQueries, 0);
    EXPECT_EQ(SystemTime::GetBaseTicks(), GetParam().base);
}

TEST_P(TimeBaseTable, OneFrequencyOfTicksIsOneSecond) {
    const BaseCase& c = GetParam();
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(c.base + c.frequency), 1.0);
    // With base 5 and 10000000 ticks a second, the argument wraps to 2^64 - 9999995, and the
    // difference must be read as signed.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(c.base - c.frequency), -1.0);
}

// A base below one second of ticks makes base - frequency wrap: the span must still be -1 s.
INSTANTIATE_TEST_SUITE_P(
    TimeBase, TimeBaseTable,
    ::testing::Values(BaseCase{"nanoseconds", 1000000000ULL, 1ULL << 40},
                      BaseCase{"acpiTimer", 3579545ULL, 987654321ULL},
                      BaseCase{"baseBelowOneSecond", 10000000ULL, 5ULL},
                      BaseCase{"baseNearTheTop", 1000ULL, 0xFFFFFFFFFFFFFF00ULL}),
    [](const ::testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });

TEST_F(TimeBase, NowBehindTheBaseIsANegativeSpan) {
    controls.counter = 5000;
    // Places the base two seconds of ticks ahead of a counter that stays at 5000; both forms must
    // agree on -2 s.
    SystemTime::Init(5000 + 2 * controls.frequency);
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(), -2.0);
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(SystemTime::GetInTicks()), -2.0);
}

TEST_F(TimeBase, InitAgainMovesTheBase) {
    controls.counter = 1000;
    SystemTime::Init(0);
    controls.counter = 1000 + 3 * controls.frequency;
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(), 3.0);

    SystemTime::Init(0);
    // The counter has no step here, so the reading equals the base just taken and the result is
    // exactly zero.
    EXPECT_EQ(SystemTime::GetInSeconds(), 0.0);
    EXPECT_EQ(SystemTime::GetBaseTicks(), controls.counter);
}

TEST_F(TimeBase, InitAgainQueriesTheFrequencyAgain) {
    controls.counter = 1000;
    SystemTime::Init(0);
    controls.frequency = 1000;
    SystemTime::Init(0);
    EXPECT_EQ(controls.frequencyQueries, 2);
    // Fails if the first rate is kept: 1000 ticks would then be 1e-6 s.
    EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(controls.counter + 1000), 1.0);
}

TEST_F(TimeBase, InitZeroAlwaysTakesTheCounter) {
    controls.counter = 42;
    SystemTime::Init(7);
    // The earlier base of 7 must not survive: zero asks for the current counter, 42.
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

TEST_F(TimeBase, EachFailingQueryFallsBackOnItsOwn) {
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
        // The step is zero, so this later query sees the same ticks as GetInTicks and the two can
        // be compared.
        EXPECT_EQ(SystemTime::GetBaseTicks(), c.ticksNow);
        EXPECT_DOUBLE_EQ(SystemTime::GetInSeconds(c.ticksNow + c.ticksPerSecond), 1.0);
    }
}

TEST_F(TimeBase, EachReadingChoosesItsSourceAfresh) {
    controls.counter = 7000;
    controls.milliseconds = 3;
    controls.counterFails = true;
    EXPECT_EQ(SystemTime::GetInTicks(), 3ULL);
    // The failure is lifted without a reset, so a remembered fallback would still give 3 here.
    controls.counterFails = false;
    EXPECT_EQ(SystemTime::GetInTicks(), 7000ULL);
}

}  // namespace
