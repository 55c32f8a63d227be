// Reading numbers from the command line, with a clear message for what is not one.
#pragma once

#include <string>
#include <vector>

namespace qmtool {

// The whole token as a float; throws UsageError naming what it is for and the token otherwise.
float parseFloat(const std::string& token, const std::string& what);

// Whether a token would be read as an option: a dash and more, and not a number such as -5.
bool looksLikeAnOption(const std::string& token);

// The command line for the parser, last argument first as it takes them. A number such as -inf
// or -.5 given to --angles, --translation or --matrix would be read as an option; it is handed
// on with a leading space, which parseFloat skips; so is every number after it, so that a count
// that is too large is told as such.
std::vector<std::string> argumentsForParsing(const std::vector<std::string>& arguments);

// Exactly `count` floats; throws UsageError when there are more or fewer, or one is no number.
std::vector<float> parseFloats(const std::vector<std::string>& tokens, std::size_t count,
                               const std::string& what);

}  // namespace qmtool
