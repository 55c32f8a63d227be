// The time base: a base instant and the conversion of counter ticks to seconds since it.
#include <QuellmoorCommon/time/SystemTime.h>

#include <mutex>

#include "detail/clock_platform.h"
#include "detail/clock_reading.h"
#include "detail/clock_state.h"

namespace quellmoor {

ClockState clockState;

void resetClockState() {
    clockState.initialised.store(false);
    clockState.secondsPerTick.store(0.0);
    clockState.baseTicks.store(0);
}

}  // namespace quellmoor

namespace {

using quellmoor::clockState;

// The rate of the millisecond count, used when the frequency query fails.
constexpr unsigned long long kFallbackTicksPerSecond = 1000;

// Serialises initialisations; readings never take it once the base is set.
std::mutex initialisation;

// Called with `initialisation` held.
void initialise(unsigned long long baseTicks) {
    unsigned long long frequency;
    if (!quellmoor::clock_platform::queryCounterFrequency(frequency)) {
        frequency = kFallbackTicksPerSecond;
    }
    clockState.secondsPerTick.store(1.0 / static_cast<double>(frequency),
                                    std::memory_order_relaxed);
    clockState.baseTicks.store(baseTicks != 0 ? baseTicks : quellmoor::clockTicksNow(),
                               std::memory_order_relaxed);
    clockState.initialised.store(true, std::memory_order_release);
}

}  // namespace

// Out of line, so that a reading after the first pays one load and one branch for the base.
[[gnu::noinline]] void quellmoor::initialiseClockUnlessAnotherThreadDid() {
    const std::lock_guard<std::mutex> lock(initialisation);
    if (!clockState.initialised.load(std::memory_order_relaxed)) initialise(0);
}

namespace SystemTime {

void Init(unsigned long long baseTicks) {
    const std::lock_guard<std::mutex> lock(initialisation);
    initialise(baseTicks);
}

unsigned long long GetBaseTicks() {
    quellmoor::initialiseClockOnFirstUse();
    return clockState.baseTicks.load(std::memory_order_relaxed);
}

unsigned long long GetInTicks() { return quellmoor::clockTicksNow(); }

double GetInSeconds() { return quellmoor::clockSecondsNow(); }

double GetInSeconds(unsigned long long ticks) { return quellmoor::clockSecondsAt(ticks); }

}  // namespace SystemTime
