#include "output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace qmtool {

bool outputWasWritten(std::string& reason) {
    // std::cout writes through stdio's stdout, and the commands use both.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (std::cout.good() && flushed && !std::ferror(stdout)) return true;
    reason = error != 0 ? std::strerror(error) : "the stream failed";
    return false;
}

}  // namespace qmtool
