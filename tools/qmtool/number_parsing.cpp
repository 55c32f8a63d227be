/*
 * Prepares the command line for the parser and later turns its tokens into floats.
 * argumentsForParsing runs before the parse and shields numbers that look like options; parseFloat
 * and parseFloats run in the commands and throw UsageError for bad input.
 */
#include "number_parsing.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "usage_error.h"

namespace qmtool {

float parseFloat(const std::string& token, const std::string& what) {
    if (token.empty()) throw UsageError(what + ": an empty token is not a number");
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(token.c_str(), &end);
    // strtof stops at the first character it cannot use, so "1.5x" ends early and is refused.
    if (end != token.c_str() + token.size()) {
        throw UsageError(what + ": '" + token + "' is not a number");
    }
    // ERANGE covers both ends of the range. 1e50 gives infinity and is refused; 1e-50 gives 0 or a
    // tiny value and is accepted.
    if (errno == ERANGE && std::abs(value) > 1.0f) {
        throw UsageError(what + ": '" + token + "' is out of the range of a float");
    }
    return value;
}

namespace {

bool isWholeNumber(const std::string& token) {
    char* end = nullptr;
    std::strtof(token.c_str(), &end);
    return end != token.c_str() && end == token.c_str() + token.size();
}

bool takesNumbers(const std::string& option) {
    return option == "--angles" || option == "--translation" || option == "--matrix";
}

}  // namespace

bool looksLikeAnOption(const std::string& token) {
    return token.size() > 1 && token[0] == '-' && (token[1] < '0' || token[1] > '9');
}

std::vector<std::string> argumentsForParsing(const std::vector<std::string>& arguments) {
    std::vector<std::string> parsed;
    bool inNumbers = false;
    for (std::string token : arguments) {
        const bool option = looksLikeAnOption(token);
        // After --matrix, "-.5" looks like an option but is a number, so it becomes " -.5".
        // "--json" is no number: it ends the list.
        if (inNumbers && (!option || isWholeNumber(token))) {
            if (option) token.insert(0, " ");
        } else {
            inNumbers = takesNumbers(token);
        }
        parsed.push_back(std::move(token));
    }
    return {parsed.rbegin(), parsed.rend()};
}

std::vector<float> parseFloats(const std::vector<std::string>& tokens, std::size_t count,
                               const std::string& what) {
    if (tokens.size() != count) {
        throw UsageError(what + " takes " + std::to_string(count) + " numbers, got " +
                         std::to_string(tokens.size()));
    }
    std::vector<float> values;
    values.reserve(count);
    for (const std::string& token : tokens) values.push_back(parseFloat(token, what));
    return values;
}

}  // namespace qmtool
