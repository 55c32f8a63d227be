// qmtool clock: the time base as this process sees it.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>

#include "commands.h"
#include "json_writer.h"

namespace qmtool {
namespace {

struct ClockReading {
    unsigned long long ticksPerSecond;
    unsigned long long baseTicks;
    unsigned long long ticksNow;
    double secondsSinceBase;
};

ClockReading readClock() {
    ClockReading reading;
    reading.baseTicks = SystemTime::GetBaseTicks();
    reading.ticksNow = SystemTime::GetInTicks();
    // The seconds come from the tick count just stored, not from a second reading, so both fields
    // describe the same moment.
    reading.secondsSinceBase = SystemTime::GetInSeconds(reading.ticksNow);
    // The clock offers no frequency, but one tick past the base is exactly seconds per tick.
    const double secondsPerTick = SystemTime::GetInSeconds(reading.baseTicks + 1);
    // The reciprocal of a rounded fraction can land just beside the whole number, and a plain cast
    // would cut 9999999.99 to 9999999; llround gives 10000000.
    reading.ticksPerSecond = static_cast<unsigned long long>(std::llround(1.0 / secondsPerTick));
    return reading;
}

void printClock(bool json) {
    const ClockReading reading = readClock();
    if (json) {
        // add puts values in unquoted. The tick counts go in as integer digits, since passing them
        // through a double could lose digits above 2^53.
        std::cout << JsonObject()
                         .add("ticks_per_second", std::to_string(reading.ticksPerSecond))
                         .add("base_ticks", std::to_string(reading.baseTicks))
                         .add("ticks_now", std::to_string(reading.ticksNow))
                         .add("seconds_since_base", jsonNumber(reading.secondsSinceBase))
                         .str()
                  << '\n';
        return;
    }
    std::cout << "frequency           " << reading.ticksPerSecond << " ticks per second\n"
              << "base ticks          " << reading.baseTicks << '\n'
              << "ticks now           " << reading.ticksNow << '\n'
              << "seconds since base  " << reading.secondsSinceBase << '\n';
}

}  // namespace

void addClockCommand(CLI::App& app) {
    // The flag writes to this bool and the callback reads it during parsing, after this function
    // has returned, so the callback's copy of the pointer keeps it alive.
    auto json = std::make_shared<bool>(false);
    auto* clock = app.add_subcommand("clock", "the frequency, base and current ticks of the clock");
    clock->add_flag("--json", *json, "machine-readable output");
    clock->callback([json] { printClock(*json); });
}

}  // namespace qmtool
