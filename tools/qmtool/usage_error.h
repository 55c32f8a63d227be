// The one kind of failure qmtool reports: a line on stderr and exit status 2, or 1 for output
// that cannot be written.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace qmtool {

constexpr int kFailureStatus = 2;

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message, int status = kFailureStatus)
        : std::runtime_error(message), status_(status) {}

    int status() const { return status_; }

  private:
    int status_;
};

// The system's words for an errno value, for messages that name why a file failed.
inline std::string systemReason(int error) {
    return error != 0 ? std::strerror(error) : "the system gave no reason";
}

}  // namespace qmtool
