// The time base: a base instant and the conversion of counter ticks to seconds since it.
#include <QuellmoorCommon/time/SystemTime.h>

#include <mutex>

#include "detail/clock_platform.h"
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

unsigned long long currentTicks() {
    const quellmoor::clock_platform::CounterReading reading =
        quellmoor::clock_platform::queryCounter();
    if (reading.succeeded) return reading.ticks;
    return quellmoor::clock_platform::millisecondsSinceStart();
}

// Called with `initialisation` held.
void initialise(unsigned long long baseTicks) {
    unsigned long long frequency;
    if (!quellmoor::clock_platform::queryCounterFrequency(frequency)) {
        frequency = kFallbackTicksPerSecond;
    }
    clockState.secondsPerTick.store(1.0 / static_cast<double>(frequency),
                                    std::memory_order_relaxed);
    clockState.baseTicks.store(baseTicks != 0 ? baseTicks : currentTicks(),
                               std::memory_order_relaxed);
    clockState.initialised.store(true, std::memory_order_release);
}

// Out of line, so that a reading after the first pays one load and one branch for the base.
[[gnu::noinline]] void initialiseUnlessAnotherThreadDid() {
    const std::lock_guard<std::mutex> lock(initialisation);
    if (!clockState.initialised.load(std::memory_order_relaxed)) initialise(0);
}

void initialiseOnFirstUse() {
    if (!clockState.initialised.load(std::memory_order_acquire)) initialiseUnlessAnotherThreadDid();
}

// A counter value behind the base gives a negative span, not the wrapped unsigned difference.
double secondsFromBase(unsigned long long ticks) {
    const long long span =
        static_cast<long long>(ticks - clockState.baseTicks.load(std::memory_order_relaxed));
    return static_cast<double>(span) * clockState.secondsPerTick.load(std::memory_order_relaxed);
}

}  // namespace

namespace SystemTime {

void Init(unsigned long long baseTicks) {
    const std::lock_guard<std::mutex> lock(initialisation);
    initialise(baseTicks);
}

unsigned long long GetBaseTicks() {
    initialiseOnFirstUse();
    return clockState.baseTicks.load(std::memory_order_relaxed);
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
