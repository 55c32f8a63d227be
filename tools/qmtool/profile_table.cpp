// The profile summary as an aligned table for people.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "profile_output.h"
#include "terminal_text.h"

namespace qmtool {
namespace {

constexpr std::size_t kTimeColumns = 8;
constexpr std::size_t kColumns = kTimeColumns + 3;  // name, count and percent besides
constexpr int kDecimals = 3;
constexpr int kPercentDecimals = 1;
constexpr std::size_t kOutputBlock = 1 << 16;
using Row = std::array<std::string, kColumns>;

constexpr TimeOfScope kTimes[kTimeColumns] = {
    &ScopeSummary::total, &ScopeSummary::mean, &ScopeSummary::stddev, &ScopeSummary::min,
    &ScopeSummary::p50,   &ScopeSummary::p95,  &ScopeSummary::p99,    &ScopeSummary::max,
};
constexpr const char* kTimeHeadings[kTimeColumns] = {"total", "mean", "stddev", "min",
                                                     "p50",   "p95",  "p99",    "max"};

bool isPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The name cell and the columns it takes.
std::size_t shownName(const std::string& name, std::string& cell) {
    if (name.empty()) {
        cell = "(empty name)";
    } else if (isPrintableAscii(name)) {
        // Nothing to escape, one column a byte.
        if (name.size() <= kLongestNameColumns) {
            cell = name;
            return cell.size();
        }
        cell.assign(name, 0, kLongestNameColumns - 1);
        cell += "\xE2\x80\xA6";
        return kLongestNameColumns;
    } else {
        cell = cutToColumns(escapedForTerminal(name), kLongestNameColumns);
    }
    return displayWidth(cell);
}

// The row's cells and their widths in columns; every cell but the name is ASCII.
void fillRow(const ScopeSummary& scope, const std::array<TimeUnit, kTimeColumns>& units, Row& row,
             std::array<std::size_t, kColumns>& widths) {
    widths[0] = shownName(scope.name, row[0]);
    row[1] = std::to_string(scope.count);
    row[2] = shortNumber(scope.percent, kPercentDecimals);
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        row[c + 3] = inUnit(scope.*kTimes[c], units[c], kDecimals);
    }
    for (std::size_t c = 1; c < kColumns; ++c) widths[c] = row[c].size();
}

// What fillRow's widths can be, at most one more, without writing the numbers.
void widenColumns(const ScopeSummary& scope, const std::array<TimeUnit, kTimeColumns>& units,
                  std::string& name, std::array<std::size_t, kColumns>& columnWidths) {
    const auto widen = [&columnWidths](std::size_t c, std::size_t width) {
        columnWidths[c] = std::max(columnWidths[c], width);
    };
    widen(0, shownName(scope.name, name));
    widen(1, std::to_string(scope.count).size());
    widen(2, shortNumberLength(scope.percent, kPercentDecimals));
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        widen(c + 3, shortNumberLength(scope.*kTimes[c] * units[c].perMillisecond, kDecimals));
    }
}

void appendRow(std::string& out, const Row& row, const std::array<std::size_t, kColumns>& widths,
               const std::array<std::size_t, kColumns>& columnWidths) {
    out += row[0];
    out.append(columnWidths[0] - widths[0], ' ');
    for (std::size_t c = 1; c < kColumns; ++c) {
        out.append(2 + columnWidths[c] - widths[c], ' ');
        out += row[c];
    }
    out += '\n';
}

}  // namespace

TimeUnit columnUnit(const std::vector<ScopeSummary>& scopes, TimeOfScope time) {
    // The unit of the largest finite magnitude is the unit of them all.
    double largest = 0.0;
    for (const ScopeSummary& scope : scopes) {
        const double value = scope.*time;
        if (std::isfinite(value)) largest = std::max(largest, std::fabs(value));
    }
    return unitFor({largest});
}

void printSummaryTable(std::ostream& out, const ProfileSummary& summary) {
    std::array<TimeUnit, kTimeColumns> units;
    for (std::size_t c = 0; c < kTimeColumns; ++c) units[c] = columnUnit(summary.scopes, kTimes[c]);

    Row heading{"name", "count", "%"};
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        heading[c + 3] = std::string(kTimeHeadings[c]) + " " + units[c].name;
    }
    std::array<std::size_t, kColumns> headingWidths;
    for (std::size_t c = 0; c < kColumns; ++c) headingWidths[c] = displayWidth(heading[c]);

    // Two passes over the rows, the first for the widths, so no row is held: a summary may
    // have millions.
    std::array<std::size_t, kColumns> columnWidths = headingWidths;
    Row row;
    for (const ScopeSummary& scope : summary.scopes)
        widenColumns(scope, units, row[0], columnWidths);
    std::array<std::size_t, kColumns> widths;
    std::string text;
    appendRow(text, heading, headingWidths, columnWidths);
    for (const ScopeSummary& scope : summary.scopes) {
        fillRow(scope, units, row, widths);
        appendRow(text, row, widths, columnWidths);
        if (text.size() >= kOutputBlock) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    if (summary.scopes.empty()) text += "(no records)\n";
    const auto lines = [](std::size_t n) {
        return std::to_string(n) + (n == 1 ? " line" : " lines");
    };
    const std::size_t malformed = summary.skippedLines - summary.longLines;
    if (malformed > 0) text += lines(malformed) + " skipped: not of the form NAME : MILLISECONDS\n";
    if (summary.longLines > 0) {
        text += lines(summary.longLines) + " skipped: longer than " + std::to_string(kLongestLine) +
                " bytes\n";
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace qmtool
