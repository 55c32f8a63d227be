// Whether everything a command printed reached standard output.
#pragma once

#include <string>

namespace qmtool {

// The exit status for output that could not be written.
constexpr int kOutputFailureStatus = 1;

// Flushes standard output and tells whether all of it was written; when not (a full disk, a
// closed stream), sets reason to the system's words.
bool outputWasWritten(std::string& reason);

}  // namespace qmtool
