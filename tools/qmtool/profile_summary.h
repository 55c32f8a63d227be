// Reading a profile report ("name : milliseconds" lines) into per-name statistics.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qmtool {

// The statistics of one scope name, in milliseconds. p50 and p95 are nearest-rank percentiles.
struct ScopeSummary {
    std::string name;
    std::size_t count = 0;
    double total = 0.0;
    double mean = 0.0;
    double min = 0.0;
    double p50 = 0.0;
    double p95 = 0.0;
    double max = 0.0;
};

// How many of the skipped lines are named by number.
constexpr std::size_t kSkippedLinesNamed = 5;

struct ProfileSummary {
    std::vector<ScopeSummary> scopes;  // largest total first, ties by name
    std::size_t records = 0;
    std::size_t skippedLines = 0;                // lines that are not "name : milliseconds"
    std::vector<std::size_t> firstSkippedLines;  // their numbers, from 1, the first few only
};

// What the scopes are ordered by: the largest first, or names in byte order.
enum class SortKey { Total, Mean, P95, Max, Count, Name };

// The key a --sort word names: total, mean, p95, max, count or name.
SortKey sortKeyNamed(const std::string& word);

// Orders the scopes by the key, ties by name.
void sortScopes(std::vector<ScopeSummary>& scopes, SortKey key);

// The report the library writes: qmprofile.txt in the working directory, d:\qmprofile.txt on
// Windows.
std::string defaultReportPath();

// The whole file, or standard input for "-"; throws UsageError when it is missing or cannot be
// read.
std::string readReportFile(const std::string& path);

// A line's name is everything before its last " : "; the rest must be a finite number. Lines
// may end in LF or CR LF.
ProfileSummary summariseReport(std::string_view text);

}  // namespace qmtool
