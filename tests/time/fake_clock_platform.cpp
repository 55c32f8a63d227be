// The clock platform of the test build: answers come from fake_clock::controls.
#include "fake_clock_platform.h"

#include <QuellmoorCommon/time/detail/clock_platform.h>
#include <QuellmoorCommon/time/detail/clock_state.h>

namespace fake_clock {

// Answers the time base's platform queries from one shared struct, which tests write and which
// also counts the frequency and counter queries; startAsFreshLoad resets both that struct and the
// time base's own state.
Controls controls;

void startAsFreshLoad() {
    controls = Controls{};
    quellmoor::resetClockState();
}

}  // namespace fake_clock

namespace quellmoor::clock_platform {

using fake_clock::controls;

bool queryCounterFrequency(unsigned long long& ticksPerSecond) {
    ++controls.frequencyQueries;
    if (controls.frequencyFails) return false;
    ticksPerSecond = controls.frequency;
    return true;
}

CounterReading queryCounter() {
    ++controls.counterQueries;
    if (controls.counterFails) return {0, false};
    // The step is added after the value is taken: counter 1000 with step 10 reads 1000, then 1010.
    const unsigned long long ticks = controls.counter;
    controls.counter += controls.counterStep;
    return {ticks, true};
}

unsigned long long millisecondsSinceStart() { return controls.milliseconds; }

}  // namespace quellmoor::clock_platform
