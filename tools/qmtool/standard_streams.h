// What qmtool needs of its standard streams beyond the C++ library: one implementation per
// platform, chosen by CMake.
#pragma once

#include <ostream>

namespace qmtool {

// Whether standard output goes to a terminal, where changed bytes can be drawn in reverse video.
bool standardOutputIsTerminal();

// Standard input and output carry bytes as they are: no CR LF translation, no end at Ctrl-Z.
void readStandardInputAsBytes();
void writeStandardOutputAsBytes();

// Standard output for a command's many lines of text, written in large blocks with the
// platform's line ends (CR LF on Windows, made here: the C runtime's text mode writes a few
// bytes at a time). Flush it when done.
std::ostream& standardOutputLines();

}  // namespace qmtool
