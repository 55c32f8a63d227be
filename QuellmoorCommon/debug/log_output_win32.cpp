// Log messages on Windows go to the debugger's output channel, which takes whole strings.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>

#include "detail/log_output.h"

namespace quellmoor::log_output {

void writeFormatted(const char* format, std::va_list arguments) {
    char shortMessage[512];
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(shortMessage, sizeof shortMessage, format, measuring);
    va_end(measuring);
    if (length < 0) return;
    if (static_cast<std::size_t>(length) < sizeof shortMessage) {
        OutputDebugStringA(shortMessage);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    std::unique_ptr<char[]> longMessage(new (std::nothrow) char[size]);
    if (!longMessage) return;  // a message too long to hold is dropped, never thrown out of Log
    std::vsnprintf(longMessage.get(), size, format, arguments);
    OutputDebugStringA(longMessage.get());
}

}  // namespace quellmoor::log_output
