// The profile summary as JSON for machines.
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>

#include "json_writer.h"
#include "profile_output.h"

namespace qmtool {
namespace {

// A flush threshold of 64 KiB, tested after each whole scope, so the buffer can pass it by one
// scope.
constexpr std::size_t kOutputBlock = 1 << 16;

// Writes the shortest digits that read back as the same double, whatever the locale. An infinity
// or NaN becomes null, since JSON has no number for them; a total beyond a double's range gets
// here as infinity.
void appendNumber(std::string& out, double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    if (std::isfinite(value)) {
        out.append(text, written.ptr);
    } else {
        out += "null";
    }
}

void appendScope(std::string& out, const ScopeSummary& scope) {
    out += "{\"name\": ";
    out += jsonString(scope.name);
    out += ", \"count\": ";
    out += std::to_string(scope.count);
    // The array sets the order of the keys in the output. They are plain literals, so unlike the
    // name they need no escaping.
    const std::pair<const char*, double> numbers[] = {
        {"percent", scope.percent},  {"total_ms", scope.total}, {"mean_ms", scope.mean},
        {"stddev_ms", scope.stddev}, {"min_ms", scope.min},     {"p50_ms", scope.p50},
        {"p95_ms", scope.p95},       {"p99_ms", scope.p99},     {"max_ms", scope.max},
    };
    for (const auto& [key, value] : numbers) {
        out += ", \"";
        out += key;
        out += "\": ";
        appendNumber(out, value);
    }
    out += '}';
}

}  // namespace

std::string filesLabel(const std::vector<std::string>& files) {
    std::string label;
    for (const std::string& file : files) label += (label.empty() ? "" : ", ") + file;
    return label;
}

// The opening, the scopes and the tail share one buffer that is emptied at each flush, so memory
// does not grow with the number of scopes. The tail is added after the last flush, so the final
// write is what completes the object.
void printSummaryJson(std::ostream& out, const ProfileSummary& summary,
                      const std::vector<std::string>& files) {
    std::string text = "{\"file\": " + jsonString(filesLabel(files)) + ", \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        text += (i > 0 ? ", " : "") + jsonString(files[i]);
    }
    text += "], \"records\": " + std::to_string(summary.records) + ", \"scopes\": [";
    // Written as it goes: a summary may have millions of scopes.
    for (std::size_t i = 0; i < summary.scopes.size(); ++i) {
        if (i > 0) text += ", ";
        appendScope(text, summary.scopes[i]);
        if (text.size() >= kOutputBlock) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    text += "], \"skipped_lines\": " + std::to_string(summary.skippedLines) +
            ", \"long_lines\": " + std::to_string(summary.longLines) + "}\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string summaryJson(const ProfileSummary& summary, const std::vector<std::string>& files) {
    std::ostringstream out;
    printSummaryJson(out, summary, files);
    std::string text = out.str();
    // Relies on printSummaryJson ending its text with one newline; without that newline this would
    // cut the closing brace.
    text.pop_back();  // the line end
    return text;
}

}  // namespace qmtool
