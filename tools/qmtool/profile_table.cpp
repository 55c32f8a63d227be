// The profile summary as an aligned table for people.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "prefetch.h"
#include "profile_output.h"
#include "terminal_text.h"

namespace qmtool {
namespace {

// Prints a summary as a heading and one line per scope, with the count, percentage and times
// right-aligned after the name. printSummaryTable first picks a unit for each time column, then
// goes over the scopes twice: widenColumns grows the column widths, then fillRow and appendRow put
// the text into a buffer that is written out in blocks. Both passes must see the same scopes and
// units, because appendRow subtracts widths without checking them. Names are measured in display
// columns but copied in bytes, so the two counts are kept apart.
constexpr std::size_t kTimeColumns = 8;
constexpr std::size_t kColumns = kTimeColumns + 3;  // name, count and percent besides
constexpr int kDecimals = 3;
constexpr int kPercentDecimals = 1;
constexpr std::size_t kOutputBlock = 1 << 16;

// The order must match kTimeHeadings, since one index picks the member, its unit and its heading.
constexpr TimeOfScope kTimes[kTimeColumns] = {
    &ScopeSummary::total, &ScopeSummary::mean, &ScopeSummary::stddev, &ScopeSummary::min,
    &ScopeSummary::p50,   &ScopeSummary::p95,  &ScopeSummary::p99,    &ScopeSummary::max,
};
constexpr const char* kTimeHeadings[kTimeColumns] = {"total", "mean", "stddev", "min",
                                                     "p50",   "p95",  "p99",    "max"};

// Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
// unsigned they fail the second. DEL (0x7F) is refused too.
bool isPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The name cell and the columns it takes; the cell is the name itself or held in `escaped`.
std::size_t shownName(const std::string& name, std::string& escaped, std::string_view& cell) {
    if (name.empty()) {
        escaped = "(empty name)";
    } else if (isPrintableAscii(name)) {
        // Nothing to escape, one column a byte.
        if (name.size() <= kLongestNameColumns) {
            // The cell points into the scope's own string here, so nothing is copied and the scope
            // must outlive the use of the cell.
            cell = name;
            return cell.size();
        }
        // The ellipsis is three bytes but one column, so keeping one byte less of the name makes
        // the cell exactly kLongestNameColumns wide.
        escaped.assign(name, 0, kLongestNameColumns - 1);
        escaped += "\xE2\x80\xA6";
        cell = escaped;
        return kLongestNameColumns;
    } else {
        escaped = cutToColumns(escapedForTerminal(name), kLongestNameColumns);
    }
    cell = escaped;
    return displayWidth(escaped);
}

// One row's cells; every cell but the name is ASCII, one column a byte.
struct Row {
    std::string_view name;
    std::size_t nameWidth = 0;
    std::string escapedName;
    char numbers[kColumns - 1][kShortNumberRoom];
    std::size_t numberWidths[kColumns - 1];
};

// Index n in numbers belongs to column n + 1, because the name is column 0 and is held apart.
// row.name may point into row.escapedName, so a row must be appended before it is filled again.
void fillRow(const ScopeSummary& scope, const std::array<TimeUnit, kTimeColumns>& units, Row& row) {
    row.nameWidth = shownName(scope.name, row.escapedName, row.name);
    const auto width = [&row](std::size_t n, const char* end) {
        row.numberWidths[n] = static_cast<std::size_t>(end - row.numbers[n]);
    };
    width(0, std::to_chars(row.numbers[0], row.numbers[0] + kShortNumberRoom, scope.count).ptr);
    width(1, writeShortNumber(row.numbers[1], scope.percent, kPercentDecimals));
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        width(c + 2, writeShortNumber(row.numbers[c + 2],
                                      scope.*kTimes[c] * units[c].perMillisecond, kDecimals));
    }
}

// What fillRow's widths can be, at most one more, without writing the numbers.
void widenColumns(const ScopeSummary& scope, const std::array<TimeUnit, kTimeColumns>& units,
                  Row& row, std::array<std::size_t, kColumns>& columnWidths) {
    const auto widen = [&columnWidths](std::size_t c, std::size_t width) {
        columnWidths[c] = std::max(columnWidths[c], width);
    };
    widen(0, shownName(scope.name, row.escapedName, row.name));
    // The count is written to a scratch buffer just to measure it; the other numbers have their
    // length worked out by shortNumberLength.
    char count[kShortNumberRoom];
    widen(1, static_cast<std::size_t>(std::to_chars(count, count + sizeof count, scope.count).ptr -
                                      count));
    widen(2, shortNumberLength(scope.percent, kPercentDecimals));
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        widen(c + 3, shortNumberLength(scope.*kTimes[c] * units[c].perMillisecond, kDecimals));
    }
}

// The row, padded with spaces to the column widths, the numbers at the right of theirs.
void appendRow(std::string& out, const Row& row,
               const std::array<std::size_t, kColumns>& columnWidths) {
    // Bytes, not columns: a name of 3 bytes that shows as 1 column, in a column 4 wide, needs 3 +
    // 4 - 1 = 6 bytes, and the last 1 is for the line end. The first pass made columnWidths[0] at
    // least nameWidth, so the padding cannot wrap below zero.
    std::size_t length = row.name.size() + columnWidths[0] - row.nameWidth + 1;
    for (std::size_t c = 1; c < kColumns; ++c) length += 2 + columnWidths[c];
    const std::size_t start = out.size();
    out.append(length, ' ');
    char* at = out.data() + start;
    std::memcpy(at, row.name.data(), row.name.size());
    at += row.name.size() + columnWidths[0] - row.nameWidth;
    for (std::size_t n = 0; n + 1 < kColumns; ++n) {
        // Moves to the right edge of the next column, then copies the digits so that they end
        // there. With a width of 7 and the number 12.5, it moves 9 bytes and starts copying 4
        // bytes back, which leaves 5 of the spaces already in place.
        at += 2 + columnWidths[n + 1];
        std::memcpy(at - row.numberWidths[n], row.numbers[n], row.numberWidths[n]);
    }
    *at = '\n';
}

void appendHeading(std::string& out, const std::array<std::string, kColumns>& heading,
                   const std::array<std::size_t, kColumns>& headingWidths,
                   const std::array<std::size_t, kColumns>& columnWidths) {
    out += heading[0];
    // The column widths start as the heading widths and can only grow, so neither this subtraction
    // nor the one in the loop can wrap.
    out.append(columnWidths[0] - headingWidths[0], ' ');
    for (std::size_t c = 1; c < kColumns; ++c) {
        out.append(2 + columnWidths[c] - headingWidths[c], ' ');
        out += heading[c];
    }
    out += '\n';
}

}  // namespace

// Infinite and NaN values are passed over so that they cannot set the unit. With no scopes, or no
// finite value, unitFor is given 0.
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
    // The units come before the widths, because both the headings and the scaled numbers depend on
    // them.
    std::array<TimeUnit, kTimeColumns> units;
    for (std::size_t c = 0; c < kTimeColumns; ++c) units[c] = columnUnit(summary.scopes, kTimes[c]);

    std::array<std::string, kColumns> heading{"name", "count", "%"};
    for (std::size_t c = 0; c < kTimeColumns; ++c) {
        heading[c + 3] = std::string(kTimeHeadings[c]) + " " + units[c].name;
    }
    std::array<std::size_t, kColumns> headingWidths;
    for (std::size_t c = 0; c < kColumns; ++c) headingWidths[c] = displayWidth(heading[c]);

    // Two passes over the rows, the first for the widths, so no row is held: a summary may
    // have millions.
    std::array<std::size_t, kColumns> columnWidths = headingWidths;
    // One row serves both passes, so the string that holds escaped names can be reused from scope
    // to scope.
    Row row;
    const std::vector<ScopeSummary>& scopes = summary.scopes;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        // The test keeps the index in range for the last kPrefetchDistance rows, which have no
        // later name to fetch.
        if (i + kPrefetchDistance < scopes.size()) {
            prefetchForReading(scopes[i + kPrefetchDistance].name.data());
        }
        widenColumns(scopes[i], units, row, columnWidths);
    }
    std::string text;
    appendHeading(text, heading, headingWidths, columnWidths);
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        if (i + kPrefetchDistance < scopes.size()) {
            prefetchForReading(scopes[i + kPrefetchDistance].name.data());
        }
        fillRow(scopes[i], units, row);
        appendRow(text, row, columnWidths);
        // The size is tested after a whole row is added, so a block may run somewhat past
        // kOutputBlock; the remainder goes out with the closing lines.
        if (text.size() >= kOutputBlock) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    if (summary.scopes.empty()) text += "(no records)\n";
    const auto lines = [](std::size_t n) {
        return std::to_string(n) + (n == 1 ? " line" : " lines");
    };
    // Long lines are counted among the skipped ones too: 7 skipped with 2 too long are reported as
    // 5 malformed and 2 too long.
    const std::size_t malformed = summary.skippedLines - summary.longLines;
    if (malformed > 0) text += lines(malformed) + " skipped: not of the form NAME : MILLISECONDS\n";
    if (summary.longLines > 0) {
        text += lines(summary.longLines) + " skipped: longer than " + std::to_string(kLongestLine) +
                " bytes\n";
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace qmtool
