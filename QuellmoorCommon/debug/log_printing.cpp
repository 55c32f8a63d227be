// Debug::Log in a QUELLMOOR_DEBUG_LOG build: every message goes to the platform's channel.
#include <QuellmoorCommon/debug/Debug.h>

#include <cstdarg>

#include "detail/log_output.h"

void Debug::Log(const char* format, ...) {
    if (format == nullptr) return;
    std::va_list arguments;
    va_start(arguments, format);
    quellmoor::log_output::writeFormatted(format, arguments);
    va_end(arguments);
}
