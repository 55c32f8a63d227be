// The one kind of failure qmtool reports: a line on stderr and exit status 2.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace qmtool {

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

constexpr int kFailureStatus = 2;

// The system's words for an errno value, for messages that name why a file failed.
inline std::string systemReason(int error) {
    return error != 0 ? std::strerror(error) : "the system gave no reason";
}

}  // namespace qmtool
