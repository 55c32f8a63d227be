#include "time_units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qmtool {

TimeUnit unitFor(const std::vector<double>& milliseconds) {
    double largest = 0.0;
    for (double value : milliseconds) {
        if (std::isfinite(value)) largest = std::fmax(largest, std::fabs(value));
    }
    if (largest == 0.0) return {"ms", 1.0};
    if (largest < 1e-3) return {"ns", 1e6};
    if (largest < 1.0) return {"\xC2\xB5s", 1e3};
    if (largest < 1e3) return {"ms", 1.0};
    return {"s", 1e-3};
}

namespace {

constexpr double kPowersOfTen[] = {1.0, 10.0, 100.0, 1000.0};

// The fixed form of a magnitude below kLargestFixedNumber with at most three decimals, rounded
// from the scaled double where that decides like the exact value would; nullptr where it might
// not (a fraction too near one half) or where rounding carries into a seventh digit.
char* quickFixed(char* at, double value, int decimals) {
    if (decimals < 0 || decimals > 3) return nullptr;
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * kPowersOfTen[decimals];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The scaled double is within 2^-23 of the exact product below 1e9.
    if (!(magnitude < kLargestFixedNumber) || std::fabs(fraction - 0.5) < 1e-6) return nullptr;
    const auto units = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    const auto unitsPerOne = static_cast<std::uint64_t>(kPowersOfTen[decimals]);
    const std::uint64_t integer = units / unitsPerOne;
    if (integer >= 1000000) return nullptr;
    if (std::signbit(value)) *at++ = '-';
    at = std::to_chars(at, at + 8, integer).ptr;
    if (decimals > 0) {
        *at++ = '.';
        std::uint64_t rest = units % unitsPerOne;
        for (int i = decimals - 1; i >= 0; --i, rest /= 10)
            at[i] = static_cast<char>('0' + rest % 10);
        at += decimals;
    }
    return at;
}

}  // namespace

char* writeShortNumber(char* at, double value, int decimals) {
    const auto copied = [at](const char* text) {
        const std::size_t length = std::strlen(text);
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the table's bytes, not a C string
        std::memcpy(at, text, length);
        return at + length;
    };
    if (std::isnan(value)) return copied("nan");
    if (std::isinf(value)) return copied(value > 0 ? "inf" : "-inf");
    if (char* end = quickFixed(at, value, decimals)) return end;
    char* last = at + kShortNumberRoom;
    if (std::fabs(value) < kLargestFixedNumber) {
        const auto fixed = std::to_chars(at, last, value, std::chars_format::fixed, decimals);
        // Rounding may carry 999999.9996 over to 1000000.000, which goes in exponent form too.
        const std::ptrdiff_t integerDigits =
            fixed.ptr - at - (decimals > 0 ? decimals + 1 : 0) - (std::signbit(value) ? 1 : 0);
        if (integerDigits <= 6) return fixed.ptr;
    }
    return std::to_chars(at, last, value, std::chars_format::scientific, decimals).ptr;
}

std::string shortNumber(double value, int decimals) {
    char text[kShortNumberRoom];
    return std::string(text, writeShortNumber(text, value, decimals));
}

std::size_t shortNumberLength(double value, int decimals) {
    if (std::isnan(value)) return 3;
    if (std::isinf(value)) return value > 0 ? 3 : 4;
    const std::size_t sign = std::signbit(value) ? 1 : 0;
    const std::size_t fraction = decimals > 0 ? static_cast<std::size_t>(decimals) + 1 : 0;
    // Half a unit of the last decimal, so a value that rounds up to the next power of ten
    // counts its digit.
    constexpr double kHalfOfLastDecimal[] = {0.5, 0.05, 0.005, 0.0005, 0.00005, 0.000005};
    const double rounded = std::fabs(value) + kHalfOfLastDecimal[std::clamp(decimals, 0, 5)];
    const std::size_t exponentForm = sign + 1 + fraction + (rounded >= 1e100 ? 5 : 4);
    if (rounded >= kLargestFixedNumber) return exponentForm;
    std::size_t integerDigits = 1;
    for (double power = 10.0; rounded >= power && integerDigits < 6; power *= 10.0) {
        ++integerDigits;
    }
    return sign + integerDigits + fraction;
}

std::string inUnit(double milliseconds, const TimeUnit& unit, int decimals) {
    return shortNumber(milliseconds * unit.perMillisecond, decimals);
}

}  // namespace qmtool
