// One unit of time for a column of milliseconds, chosen so its largest value reads well.
#pragma once

#include <cstddef>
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

// Magnitudes from this on are written in exponent form, so no number is wider than 11
// characters ("-999999.999", "-1.797e+308").
constexpr double kLargestFixedNumber = 1e6;

// The most decimals shortNumber takes, and the room its text needs.
constexpr int kMostShortDecimals = 17;
constexpr std::size_t kShortNumberRoom = kMostShortDecimals + 16;

// The number with `decimals` digits after the point (0 to kMostShortDecimals), in exponent form
// from kLargestFixedNumber on; inf, -inf or nan as they are.
std::string shortNumber(double value, int decimals);

// The same text written at `at`, which has kShortNumberRoom bytes; returns its end.
char* writeShortNumber(char* at, double value, int decimals);

// At least the length of shortNumber(value, decimals), and at most one more, without writing it.
std::size_t shortNumberLength(double value, int decimals);

// The value in the unit, as shortNumber writes it.
std::string inUnit(double milliseconds, const TimeUnit& unit, int decimals);

}  // namespace qmtool
