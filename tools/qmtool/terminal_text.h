// Names of raw bytes as a terminal should show them: control characters escaped, and measured
// and cut by the columns they take on screen rather than by bytes.
#pragma once

#include <cstddef>
#include <string>

namespace qmtool {

// The name with every control character, C1 control and byte of broken UTF-8 written as an
// escape (\t, \n, \r, \xHH, \u0085), so nothing in it can move the cursor or change the
// terminal; everything else is kept.
std::string escapedForTerminal(const std::string& raw);

// Columns a terminal gives well-formed UTF-8 text: East Asian wide and fullwidth characters take
// two, combining marks and zero-width characters none, everything else one.
std::size_t displayWidth(const std::string& text);

// At most maxColumns columns of text, cut at a character boundary and ended with "…" when cut.
std::string cutToColumns(const std::string& text, std::size_t maxColumns);

}  // namespace qmtool
