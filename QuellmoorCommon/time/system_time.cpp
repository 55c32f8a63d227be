// The time base: a base instant and the conversion of counter ticks to seconds since it.
#include <QuellmoorCommon/time/SystemTime.h>

#include <mutex>

#include "detail/clock_platform.h"
#include "detail/clock_state.h"

namespace quellmoor {

ClockState clockState;

void resetClockState() {
    clockState.version.store(0);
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

struct Base {
    double secondsPerTick;
    unsigned long long ticks;
};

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
    const double secondsPerTick = 1.0 / static_cast<double>(frequency);
    const unsigned long long base = baseTicks != 0 ? baseTicks : currentTicks();

    const std::uint64_t version = clockState.version.load(std::memory_order_relaxed);
    clockState.version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    clockState.secondsPerTick.store(secondsPerTick, std::memory_order_relaxed);
    clockState.baseTicks.store(base, std::memory_order_relaxed);
    clockState.version.store(version + 2, std::memory_order_release);
}

// The base of the latest initialisation, initialising first when there is none yet.
Base currentBase() {
    for (;;) {
        const std::uint64_t version = clockState.version.load(std::memory_order_acquire);
        if (version == 0) {
            const std::lock_guard<std::mutex> lock(initialisation);
            if (clockState.version.load(std::memory_order_relaxed) == 0) initialise(0);
            continue;
        }
        if (version % 2 == 1) continue;  // an Init is storing its base: a few stores away
        const Base base{clockState.secondsPerTick.load(std::memory_order_relaxed),
                        clockState.baseTicks.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (clockState.version.load(std::memory_order_relaxed) == version) return base;
    }
}

// A counter value behind the base gives a negative span, not the wrapped unsigned difference.
double secondsFromBase(unsigned long long ticks, const Base& base) {
    const long long span = static_cast<long long>(ticks - base.ticks);
    return static_cast<double>(span) * base.secondsPerTick;
}

}  // namespace

namespace SystemTime {

void Init(unsigned long long baseTicks) {
    const std::lock_guard<std::mutex> lock(initialisation);
    initialise(baseTicks);
}

unsigned long long GetBaseTicks() { return currentBase().ticks; }

unsigned long long GetInTicks() { return currentTicks(); }

double GetInSeconds() {
    const Base base = currentBase();
    return secondsFromBase(currentTicks(), base);
}

double GetInSeconds(unsigned long long ticks) { return secondsFromBase(ticks, currentBase()); }

}  // namespace SystemTime
