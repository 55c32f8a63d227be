// One unit of time for a column of milliseconds, chosen so its largest value reads well.
#pragma once

#include <string>
#include <vector>

namespace qmtool {

struct TimeUnit {
    const char* name;       // "ns", "µs", "ms" or "s"
    double perMillisecond;  // how many of the unit make one millisecond
};

// The unit in which the largest finite magnitude among the values is at least 1 and below 1000
// (ns below that, s above); ms when no value is finite and nonzero.
TimeUnit unitFor(const std::vector<double>& milliseconds);

// The value in the unit with `decimals` digits after the point; inf, -inf or nan as they are.
std::string inUnit(double milliseconds, const TimeUnit& unit, int decimals);

}  // namespace qmtool
