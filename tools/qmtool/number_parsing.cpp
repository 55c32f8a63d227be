#include "number_parsing.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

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

namespace {

bool looksLikeAnOption(const std::string& token) {
    return token.size() > 1 && token[0] == '-' && (token[1] < '0' || token[1] > '9');
}

bool isWholeNumber(const std::string& token) {
    char* end = nullptr;
    std::strtof(token.c_str(), &end);
    return end != token.c_str() && end == token.c_str() + token.size();
}

// How many numbers each option that takes several of them reads.
std::size_t numbersTakenBy(const std::string& option) {
    if (option == "--angles" || option == "--translation") return 3;
    if (option == "--matrix") return 12;
    return 0;
}

}  // namespace

std::vector<std::string> argumentsForParsing(int argc, char** argv) {
    std::vector<std::string> arguments;
    std::size_t numbersLeft = 0;
    for (int i = 1; i < argc; ++i) {
        std::string token = argv[i];
        if (numbersLeft > 0) {
            --numbersLeft;
            if (looksLikeAnOption(token) && isWholeNumber(token)) token.insert(0, " ");
        } else {
            numbersLeft = numbersTakenBy(token);
        }
        arguments.push_back(std::move(token));
    }
    return {arguments.rbegin(), arguments.rend()};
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
