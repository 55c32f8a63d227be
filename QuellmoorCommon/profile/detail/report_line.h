// One line of the report, "name : milliseconds" and '\n': its writer and its reader, the one
// place that knows its columns. The milliseconds are written as a stream writes a double by
// default (%g, six significant digits) whatever the host's locale. Header-only, so that qmtool,
// the tests and the benchmarks read and write the line the library does.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

#include "general_six_digits.h"

namespace quellmoor {

constexpr std::string_view kReportSeparator = " : ";
// "-1.23457e-308" is the longest %g form of a double with six digits: 13 characters.
constexpr std::size_t kReportMillisecondsRoom = 16;

// The most bytes writeReportLine writes for a name of nameLength bytes.
constexpr std::size_t reportLineRoom(std::size_t nameLength) {
    return nameLength + kReportSeparator.size() + kReportMillisecondsRoom + 1;
}

// Writes a record's duration, `seconds`, in milliseconds at `at`, which has
// kReportMillisecondsRoom bytes; returns the end.
inline char* writeReportMilliseconds(char* at, double seconds) {
    const double milliseconds = seconds * 1000.0;
    if (char* const end = writeGeneralSixDigits(at, milliseconds)) return end;
    return std::to_chars(at, at + kReportMillisecondsRoom, milliseconds, std::chars_format::general,
                         6)
        .ptr;
}

// Writes the line of a record lasting `seconds` at `at`, which has reportLineRoom of the name;
// returns its end.
inline char* writeReportLine(char* at, std::string_view name, double seconds) {
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    std::memcpy(at, kReportSeparator.data(), kReportSeparator.size());
    at = writeReportMilliseconds(at + kReportSeparator.size(), seconds);
    *at++ = '\n';
    return at;
}

// The length of that line, its line end included.
inline std::size_t reportLineLength(std::string_view name, double seconds) {
    char digits[kReportMillisecondsRoom];
    const char* end = writeReportMilliseconds(digits, seconds);
    return name.size() + kReportSeparator.size() + static_cast<std::size_t>(end - digits) + 1;
}

// Reads a line without its line end: the name is everything before the last separator, and the
// rest must be a number, whole (inf and nan are numbers here). False when it is not such a line.
inline bool parseReportLine(std::string_view line, std::string_view& name, double& milliseconds) {
    const std::size_t separator = line.rfind(kReportSeparator);
    if (separator == std::string_view::npos) return false;
    const char* first = line.data() + separator + kReportSeparator.size();
    const char* last = line.data() + line.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return false;
    name = line.substr(0, separator);
    milliseconds = value;
    return true;
}

}  // namespace quellmoor
