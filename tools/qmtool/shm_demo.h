// The child's side of the shared-memory part of qmtool demo.
#pragma once

#include <string>

namespace qmtool {

// Reads the host's message from the demo block and writes an answer back; false when the block
// would not open.
bool answerDemoBlock(const std::string& sharedName, const std::string& mutexName);

}  // namespace qmtool
