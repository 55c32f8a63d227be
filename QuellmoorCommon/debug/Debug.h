// Debug: the library's entry point for diagnostic text, printf-style. Silent unless the library
// was built with QUELLMOOR_DEBUG_LOG.
#pragma once

#include <QuellmoorCommon/Export.h>

class QUELLMOOR_API Debug {
  public:
    Debug() = default;
    Debug(const Debug&) = default;

    // Formats the message as printf does and writes it to the build's log destination, or,
    // in a silent build, reads neither the format nor the arguments.
    static void Log(const char* format, ...);

    // There is nothing to copy: both return the object assigned to, unchanged.
    Debug& operator=(const Debug& other);
    Debug& operator=(Debug&& other) noexcept;
};
