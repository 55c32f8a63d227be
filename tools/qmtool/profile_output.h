// The three forms of a profile summary: an aligned table, JSON and an SVG bar chart.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "profile_summary.h"

namespace qmtool {

// Names in the table are cut to this many columns; JSON keeps them whole.
constexpr std::size_t kLongestNameColumns = 48;

// One row per name, control characters escaped, times in one unit a column with fixed decimals;
// then one line on the skipped lines, if any.
void printSummaryTable(std::ostream& out, const ProfileSummary& summary);

// {"file": ..., "records": n, "scopes": [...], "skipped_lines": n}
std::string summaryJson(const ProfileSummary& summary, const std::string& file);
void printSummaryJson(std::ostream& out, const ProfileSummary& summary, const std::string& file);

// The SVG's bars when no --top is given.
constexpr std::size_t kDefaultBarsShown = 40;

// A horizontal bar of total time per name, labelled with the count and the mean, for the first
// largestShown names in the summary's order, over an axis with ticks and its unit; says how many
// names were left out.
void writeSummarySvg(std::ostream& out, const ProfileSummary& summary, const std::string& file,
                     std::size_t largestShown);

// Raw bytes as XML character data, with U+FFFD for what XML cannot hold.
std::string xmlText(const std::string& raw);

}  // namespace qmtool
