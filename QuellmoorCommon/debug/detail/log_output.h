// Where a printing build's log messages go: one implementation per platform, chosen by CMake.
#pragma once

#include <cstdarg>

namespace quellmoor::log_output {

// Formats as vprintf does and writes the text to the platform's diagnostic channel.
void writeFormatted(const char* format, std::va_list arguments);

}  // namespace quellmoor::log_output
