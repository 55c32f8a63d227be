// Hexdumps of a block's bytes, with the bytes that changed since the last look picked out.
#pragma once

#include <ostream>
#include <vector>

namespace qmtool {

// Lines of 16 bytes: offset, hex, printable characters. Bytes marked in `changed` (same length
// as `bytes`, or empty for none) show in reverse video when `colour`, otherwise with a line of
// ^ under them.
void writeHexdump(std::ostream& out, const std::vector<unsigned char>& bytes,
                  const std::vector<bool>& changed, bool colour);

}  // namespace qmtool
