// The profile summary as an aligned table for people.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "profile_output.h"

namespace qmtool {
namespace {

constexpr std::size_t kColumns = 8;
using Row = std::array<std::string, kColumns>;

std::string milliseconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

Row rowOf(const ScopeSummary& scope) {
    return {scope.name.empty() ? "(empty name)" : scope.name,
            std::to_string(scope.count),
            milliseconds(scope.total),
            milliseconds(scope.mean),
            milliseconds(scope.min),
            milliseconds(scope.p50),
            milliseconds(scope.p95),
            milliseconds(scope.max)};
}

}  // namespace

void printSummaryTable(std::ostream& out, const ProfileSummary& summary) {
    std::vector<Row> rows;
    rows.push_back(
        {"name", "count", "total ms", "mean ms", "min ms", "p50 ms", "p95 ms", "max ms"});
    for (const ScopeSummary& scope : summary.scopes) rows.push_back(rowOf(scope));

    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());
    }
    for (const Row& row : rows) {
        std::string line = row[0] + std::string(width[0] - row[0].size(), ' ');
        for (std::size_t c = 1; c < kColumns; ++c) {
            line += "  " + std::string(width[c] - row[c].size(), ' ') + row[c];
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
