// Reading profile reports ("name : milliseconds" lines) into per-name statistics, block by
// block, in memory that grows with the names rather than with the reports.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "profile_name_index.h"
#include "profile_statistics.h"

namespace qmtool {

// The statistics of one scope name, in milliseconds. The percentiles are nearest-rank.
struct ScopeSummary {
    std::string name;
    std::size_t count = 0;
    double percent = 0.0;  // of the total of every name
    double total = 0.0;
    double mean = 0.0;
    double stddev = 0.0;  // of the whole population
    double min = 0.0;
    double p50 = 0.0;
    double p95 = 0.0;
    double p99 = 0.0;
    double max = 0.0;
};

// Longer lines (without their line end) are skipped and counted.
constexpr std::size_t kLongestLine = std::size_t{64} * 1024;

// How many of a report's skipped lines are named by number.
constexpr std::size_t kSkippedLinesNamed = 5;

struct SkippedLine {
    std::size_t number;  // from 1
    bool tooLong;        // else not of the form NAME : MILLISECONDS
};

// What one report file held that is not a record.
struct ReportSkips {
    std::string file;  // as messages name it
    std::size_t skippedLines = 0;
    std::size_t longLines = 0;  // of the skipped ones
    std::vector<SkippedLine> firstSkipped;
};

struct ProfileSummary {
    std::vector<ScopeSummary> scopes;  // largest total first, ties by name
    std::size_t records = 0;
    std::size_t skippedLines = 0;  // in every report
    std::size_t longLines = 0;     // of the skipped ones
    std::vector<ReportSkips> reports;
    std::size_t scopesLeftOut = 0;  // by keepFirstScopes
};

// What the scopes are ordered by: the largest first, or names in byte order.
enum class SortKey { Name, Count, Percent, Total, Mean, Stddev, Min, P50, P95, P99, Max };

// The key a --sort word names: a column's heading word.
SortKey sortKeyNamed(const std::string& word);

// Orders the scopes by the key, ties by name.
void sortScopes(std::vector<ScopeSummary>& scopes, SortKey key);

// Keeps the first `count` scopes (0: all), counting the others in scopesLeftOut.
void keepFirstScopes(ProfileSummary& summary, std::size_t count);

// The report the library writes: qmprofile.txt in the working directory, d:\qmprofile.txt on
// Windows.
std::string defaultReportPath();

// The whole file, or standard input for "-"; throws UsageError when it is missing or cannot be
// read.
std::string readReportFile(const std::string& path);

// Merges reports by name. A line's name is everything before its last " : "; the rest must be
// a finite number. Lines may end in LF or CR LF.
class ReportSummariser {
  public:
    // Reads the file, or standard input for "-", in large blocks; throws UsageError when it is
    // missing or cannot be read.
    void readReport(const std::string& path);
    // A report already in memory, named `file` in messages.
    void addReport(std::string_view text, const std::string& file);

    // The statistics of every report added, in the key's order; the summariser is left empty.
    ProfileSummary summary(SortKey key = SortKey::Total);

  private:
    struct NamedStatistics {
        std::string name;
        DurationStatistics durations;
    };

    void beginReport(const std::string& file);
    void addBytes(std::string_view bytes);
    void endReport();
    void addLine(std::string_view line, bool tooLong);
    void skipLine(bool tooLong);

    std::deque<NamedStatistics> names_;  // in the order first seen
    NameIndex indexOfName_;
    std::string partialLine_;  // a line cut by the end of a block, up to kLongestLine + CR
    bool partialTooLong_ = false;
    std::size_t lineNumber_ = 0;
    std::size_t records_ = 0;
    std::vector<ReportSkips> reports_;
};

// One report in memory.
ProfileSummary summariseReport(std::string_view text);

// The files merged, each "-" standard input, in the key's order.
ProfileSummary summariseReports(const std::vector<std::string>& paths,
                                SortKey key = SortKey::Total);

}  // namespace qmtool
