// The child's side of the shared-memory part of qmtool demo.
#pragma once

#include <string>

namespace qmtool {

// Reads the host's message from the demo block and writes an answer back; throws UsageError
// when the block would not open or held no message.
void answerDemoBlock(const std::string& sharedName, const std::string& mutexName);

}  // namespace qmtool
