#include "number_parsing.h"

#include <cerrno>
#include <cstdlib>

#include "usage_error.h"

namespace qmtool {

float parseFloat(const std::string& token) {
    if (token.empty()) throw UsageError("an empty token is not a number");
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(token.c_str(), &end);
    if (end != token.c_str() + token.size()) throw UsageError("'" + token + "' is not a number");
    if (errno == ERANGE && std::abs(value) > 1.0f) {
        throw UsageError("'" + token + "' is out of the range of a float");
    }
    return value;
}

std::vector<float> parseFloats(const std::vector<std::string>& tokens, std::size_t count,
                               const std::string& what) {
    if (tokens.size() != count) {
        throw UsageError(what + " takes " + std::to_string(count) + " numbers, got " +
                         std::to_string(tokens.size()));
    }
    std::vector<float> values;
    values.reserve(count);
    for (const std::string& token : tokens) values.push_back(parseFloat(token));
    return values;
}

}  // namespace qmtool
