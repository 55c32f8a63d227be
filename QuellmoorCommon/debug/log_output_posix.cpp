// Log messages on POSIX go to the standard error stream.
#include <cstdio>

#include "detail/log_output.h"

namespace quellmoor::log_output {

void writeFormatted(const char* format, std::va_list arguments) {
    std::vfprintf(stderr, format, arguments);
}

}  // namespace quellmoor::log_output
