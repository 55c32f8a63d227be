// The time base: a base instant and the conversion of counter ticks to seconds since it.
#include <QuellmoorCommon/time/SystemTime.h>

#include "detail/clock_platform.h"
#include "detail/clock_state.h"

namespace quellmoor {

ClockState clockState;

}  // namespace quellmoor

namespace {

using quellmoor::clockState;

// The rate of the millisecond count, used when the frequency query fails.
constexpr unsigned long long kFallbackTicksPerSecond = 1000;

unsigned long long currentTicks() {
    const quellmoor::clock_platform::CounterReading reading =
        quellmoor::clock_platform::queryCounter();
    if (reading.succeeded) return reading.ticks;
    return quellmoor::clock_platform::millisecondsSinceStart();
}

void initialise(unsigned long long baseTicks) {
    clockState.initialised = true;
    unsigned long long frequency;
    if (!quellmoor::clock_platform::queryCounterFrequency(frequency)) {
        frequency = kFallbackTicksPerSecond;
    }
    clockState.secondsPerTick = 1.0 / static_cast<double>(frequency);
    clockState.baseTicks = baseTicks != 0 ? baseTicks : currentTicks();
}

void initialiseOnFirstUse() {
    if (!clockState.initialised) initialise(0);
}

// A counter value behind the base gives a negative span, not the wrapped unsigned difference.
double secondsFromBase(unsigned long long ticks) {
    const long long span = static_cast<long long>(ticks - clockState.baseTicks);
    return static_cast<double>(span) * clockState.secondsPerTick;
}

}  // namespace

namespace SystemTime {

void Init(unsigned long long baseTicks) { initialise(baseTicks); }

unsigned long long GetBaseTicks() {
    initialiseOnFirstUse();
    return clockState.baseTicks;
}

unsigned long long GetInTicks() { return currentTicks(); }

double GetInSeconds() {
    initialiseOnFirstUse();
    return secondsFromBase(currentTicks());
}

double GetInSeconds(unsigned long long ticks) {
    initialiseOnFirstUse();
    return secondsFromBase(ticks);
}

}  // namespace SystemTime
