/*
 * Each pass of the outer loop lays out one row of up to 16 bytes and, beside it, a row of marks of
 * the same visible width. Changed bytes show either through escape codes inside the row or through
 * the marks printed beneath it, never both.
 */
#include "shm_hexdump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace qmtool {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr const char* kReverse = "\x1b[7m";
constexpr const char* kPlain = "\x1b[0m";

}  // namespace

void writeHexdump(std::ostream& out, const std::vector<unsigned char>& bytes,
                  const std::vector<bool>& changed, bool colour) {
    const auto isChanged = [&changed](std::size_t i) { return i < changed.size() && changed[i]; };
    for (std::size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
        const std::size_t end = std::min(start + kBytesPerLine, bytes.size());
        char text[24];
        std::snprintf(text, sizeof text, "%08zx ", start);
        std::string line = text;
        // Grows by three columns a byte, as the visible row does; escape codes are left out of the
        // count.
        std::string marks(line.size(), ' ');
        bool anyChanged = false;
        for (std::size_t i = start; i < start + kBytesPerLine; ++i) {
            // Pads a short last row: 20 bytes leave 4 in row two, so 12 blanks keep the text
            // column aligned.
            if (i >= end) {
                line += "   ";
                marks += "   ";
                continue;
            }
            std::snprintf(text, sizeof text, "%02x", bytes[i]);
            const bool mark = isChanged(i);
            anyChanged = anyChanged || mark;
            line += ' ';
            line += mark && colour ? std::string(kReverse) + text + kPlain : std::string(text);
            marks += mark ? " ^^" : "   ";
        }
        line += "  |";
        for (std::size_t i = start; i < end; ++i) {
            line += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
        }
        line += '|';
        out << line << '\n';
        if (anyChanged && !colour) {
            marks.erase(marks.find_last_not_of(' ') + 1);
            out << marks << '\n';
        }
    }
}

}  // namespace qmtool
