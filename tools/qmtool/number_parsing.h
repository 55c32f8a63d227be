// Reading numbers from the command line, with a clear message for what is not one.
#pragma once

#include <string>
#include <vector>

namespace qmtool {

// The whole token as a float; throws UsageError naming the token otherwise.
float parseFloat(const std::string& token);

// Exactly `count` floats; throws UsageError when there are more or fewer, or one is no number.
std::vector<float> parseFloats(const std::vector<std::string>& tokens, std::size_t count,
                               const std::string& what);

}  // namespace qmtool
