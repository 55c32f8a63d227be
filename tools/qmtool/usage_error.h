// The one kind of failure qmtool reports: a line on stderr and exit status 2, or 1 for output
// that cannot be written.
#pragma once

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

}  // namespace qmtool
