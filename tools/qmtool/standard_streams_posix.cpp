// POSIX streams carry bytes as they are already.
#include <unistd.h>

#include <iostream>

#include "standard_streams.h"

namespace qmtool {

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

void readStandardInputAsBytes() {}

void writeStandardOutputAsBytes() {}

std::ostream& standardOutputLines() { return std::cout; }

}  // namespace qmtool
