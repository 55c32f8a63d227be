// Names of raw bytes as a terminal should show them: control characters escaped, and measured
// and cut by the columns they take on screen rather than by bytes.
#pragma once

#include <cstddef>
#include <string>

namespace qmtool {

// The name with every control character, C1 control, format character (bidirectional controls,
// zero-width joiners and the like) and byte of broken UTF-8 written as an escape (\t, \n, \r,
// \xHH, \u0085, \u202E, \U000E0001), so nothing in it can move the cursor, change the terminal
// or reorder what is shown; everything else is kept.
std::string escapedForTerminal(const std::string& raw);

// Columns a terminal gives well-formed UTF-8 text: East Asian wide and fullwidth characters take
// two, combining marks and zero-width characters none, everything else one.
std::size_t displayWidth(const std::string& text);

// At most maxColumns columns of text, cut at a character boundary and ended with "…" when cut.
std::string cutToColumns(const std::string& text, std::size_t maxColumns);

}  // namespace qmtool
