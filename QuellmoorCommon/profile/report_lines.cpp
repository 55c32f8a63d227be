// The report's lines, formatted into one buffer.
#include "detail/report_lines.h"

#include <charconv>
#include <cstring>

namespace quellmoor {
namespace {

constexpr char kSeparator[] = " : ";
constexpr std::size_t kSeparatorLength = sizeof kSeparator - 1;
// "-1.23457e-308" is the longest %g form of a double with six digits: 13 characters.
constexpr std::size_t kMaxMillisecondsLength = 16;

// Writes the duration in milliseconds at `at`; returns the end.
char* writeMilliseconds(char* at, double seconds) {
    return std::to_chars(at, at + kMaxMillisecondsLength, seconds * 1000.0,
                         std::chars_format::general, 6)
        .ptr;
}

}  // namespace

void formatReportLines(const std::vector<QMProfileScopeData*>& records, std::string& text) {
    std::size_t room = 0;
    for (const QMProfileScopeData* record : records) {
        room += record->name.size() + kSeparatorLength + kMaxMillisecondsLength + 1;
    }
    text.resize(room);
    char* at = text.data();
    for (const QMProfileScopeData* record : records) {
        std::memcpy(at, record->name.data(), record->name.size());
        at += record->name.size();
        std::memcpy(at, kSeparator, kSeparatorLength);
        at = writeMilliseconds(at + kSeparatorLength, record->duration);
        *at++ = '\n';
    }
    text.resize(static_cast<std::size_t>(at - text.data()));
}

std::size_t reportLineLength(const QMProfileScopeData& record) {
    char digits[kMaxMillisecondsLength];
    const std::size_t millisecondsLength =
        static_cast<std::size_t>(writeMilliseconds(digits, record.duration) - digits);
    return record.name.size() + kSeparatorLength + millisecondsLength + 1;
}

}  // namespace quellmoor
