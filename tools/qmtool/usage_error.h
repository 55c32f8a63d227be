// The one kind of failure qmtool reports: a line on stderr and exit status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace qmtool {

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

constexpr int kFailureStatus = 2;

}  // namespace qmtool
