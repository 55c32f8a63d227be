// The three forms of a profile summary: an aligned table, JSON and an SVG bar chart.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "profile_summary.h"
#include "time_units.h"

namespace qmtool {

// Names in the table are cut to this many columns; JSON keeps them whole.
constexpr std::size_t kLongestNameColumns = 48;

using TimeOfScope = double ScopeSummary::*;

// The unit of a time column of the table, for its largest value over the scopes; the SVG gives
// each time in the table's unit.
TimeUnit columnUnit(const std::vector<ScopeSummary>& scopes, TimeOfScope time);

// One row per name, control and format characters escaped, times in one unit a column with
// three decimals (exponent form from a million on); then a line for each kind of skipped lines.
void printSummaryTable(std::ostream& out, const ProfileSummary& summary);

// {"file": ..., "files": [...], "records": n, "scopes": [...], "skipped_lines": n,
// "long_lines": n}, times in milliseconds.
std::string summaryJson(const ProfileSummary& summary, const std::vector<std::string>& files);
void printSummaryJson(std::ostream& out, const ProfileSummary& summary,
                      const std::vector<std::string>& files);

// The files as one label: their names joined by ", ".
std::string filesLabel(const std::vector<std::string>& files);

// The SVG's bars when no --top is given.
constexpr std::size_t kDefaultBarsShown = 40;

// A horizontal bar of total time per name, labelled with the count and the mean, for the first
// largestShown names in the summary's order, over an axis with ticks and its unit; says how many
// names were left out.
void writeSummarySvg(std::ostream& out, const ProfileSummary& summary, const std::string& file,
                     std::size_t largestShown);

// Raw bytes as XML character data, with U+FFFD for what XML cannot hold and for format
// characters.
std::string xmlText(const std::string& raw);

}  // namespace qmtool
