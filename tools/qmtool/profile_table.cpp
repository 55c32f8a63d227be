// The profile summary as an aligned table for people.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "profile_output.h"
#include "terminal_text.h"
#include "time_units.h"

namespace qmtool {
namespace {

constexpr std::size_t kColumns = 8;
constexpr std::size_t kTimeColumns = kColumns - 2;
constexpr int kDecimals = 3;
using Row = std::array<std::string, kColumns>;

using TimeOfScope = double ScopeSummary::*;
constexpr TimeOfScope kTimes[kTimeColumns] = {&ScopeSummary::total, &ScopeSummary::mean,
                                              &ScopeSummary::min,   &ScopeSummary::p50,
                                              &ScopeSummary::p95,   &ScopeSummary::max};
constexpr const char* kTimeHeadings[kTimeColumns] = {"total", "mean", "min", "p50", "p95", "max"};

std::string shownName(const std::string& name) {
    if (name.empty()) return "(empty name)";
    return cutToColumns(escapedForTerminal(name), kLongestNameColumns);
}

}  // namespace

void printSummaryTable(std::ostream& out, const ProfileSummary& summary) {
    std::array<TimeUnit, kTimeColumns> units;
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        std::vector<double> values;
        for (const ScopeSummary& scope : summary.scopes) values.push_back(scope.*kTimes[c]);
        units[c] = unitFor(values);
    }

    std::vector<Row> rows;
    Row heading{"name", "count"};
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        heading[c + 2] = std::string(kTimeHeadings[c]) + " " + units[c].name;
    }
    rows.push_back(heading);
    for (const ScopeSummary& scope : summary.scopes) {
        Row row{shownName(scope.name), std::to_string(scope.count)};
        for (std::size_t c = 0; c < kTimeColumns; ++c) {
            row[c + 2] = inUnit(scope.*kTimes[c], units[c], kDecimals);
        }
        rows.push_back(row);
    }

    // Columns line up by what the terminal shows, not by bytes.
    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < kColumns; ++c) {
            width[c] = std::max(width[c], displayWidth(row[c]));
        }
    }
    for (const Row& row : rows) {
        std::string line = row[0] + std::string(width[0] - displayWidth(row[0]), ' ');
        for (std::size_t c = 1; c < kColumns; ++c) {
            line += "  " + std::string(width[c] - displayWidth(row[c]), ' ') + row[c];
        }
        out << line << '\n';
    }
    if (summary.scopes.empty()) out << "(no records)\n";
    if (summary.skippedLines > 0) {
        out << summary.skippedLines << (summary.skippedLines == 1 ? " line" : " lines")
            << " skipped: not of the form NAME : MILLISECONDS\n";
    }
}

}  // namespace qmtool
