// What qmtool needs of its standard streams beyond the C++ library: one implementation per
// platform, chosen by CMake.
#pragma once

namespace qmtool {

// Whether standard output goes to a terminal, where changed bytes can be drawn in reverse video.
bool standardOutputIsTerminal();

// Standard input and output carry bytes as they are: no CR LF translation, no end at Ctrl-Z.
void readStandardInputAsBytes();
void writeStandardOutputAsBytes();

}  // namespace qmtool
