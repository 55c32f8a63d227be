// The reference data: one case a line, KIND INPUTS | EXPECTED, floats as 8 hex digits of their
// IEEE-754 bits, ints as decimals; lines starting with # are comments.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "float_bits.h"

namespace quellmoor::test {

struct VectorLine {
    int lineNumber;
    std::string kind;
    std::vector<std::string> inputs;
    std::vector<std::string> expected;
};

inline float floatOfHexToken(const std::string& token) {
    return floatOf(static_cast<std::uint32_t>(std::stoul(token, nullptr, 16)));
}

// Every case of the file, in order; empty when the file cannot be read.
inline std::vector<VectorLine> readVectorFile(const std::string& path) {
    std::ifstream file(path);
    std::vector<VectorLine> lines;
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream words(text);
        VectorLine line{number, {}, {}, {}};
        words >> line.kind;
        bool afterBar = false;
        for (std::string word; words >> word;) {
            if (word == "|") {
                afterBar = true;
            } else {
                (afterBar ? line.expected : line.inputs).push_back(word);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace quellmoor::test
