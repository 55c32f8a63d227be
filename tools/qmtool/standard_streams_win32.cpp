// The C runtime opens the standard streams in text mode, which would turn LF into CR LF on the
// way out, and drop the CR of CR LF and end at a byte 0x1A on the way in.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "standard_streams.h"

namespace qmtool {

bool standardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void readStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

void writeStandardOutputAsBytes() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace qmtool
