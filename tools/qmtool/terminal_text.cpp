/*
 * Makes raw bytes printable, and measures and cuts text by screen columns. The three public
 * functions walk a string alike: utf8SequenceLength judges the bytes at the current position,
 * decodeUtf8 runs only on a nonzero length, and a broken byte advances the walk by one.
 * displayWidth and cutToColumns share columnsOf, so they agree on every width. Both count a
 * control character as one column, so text that may hold any needs escapedForTerminal first for
 * its width to be right.
 */
#include "terminal_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "utf8.h"

namespace qmtool {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026, one column

// Both ends belong to the range; a single character has first equal to last.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Characters that take no column of their own: combining marks, zero-width spaces and joiners,
// variation selectors.
constexpr CodePointRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, and the emoji terminals draw two columns wide.
constexpr CodePointRange kDoubleWidth[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool isIn(const CodePointRange (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges), [c](const CodePointRange& range) {
        return c >= range.first && c <= range.last;
    });
}

// The two tables share no code point, so the order of the tests does not affect the result.
std::size_t columnsOf(char32_t c) {
    if (isIn(kZeroWidth, c)) return 0;
    return isIn(kDoubleWidth, c) ? 2 : 1;
}

// The longest text made here is \U with eight digits, 10 characters and the terminator, which fits
// in 16. A longer format needs a larger buffer.
std::string escape(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string escapedForTerminal(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const std::size_t length = utf8SequenceLength(raw, i);
        // Only the one byte is skipped, so a good character right after it survives: the bytes C3
        // 41 come out as \xC3 followed by A.
        if (length == 0) {
            out += escape("\\x%02X", c);
            ++i;
            continue;
        }
        const char32_t codePoint = decodeUtf8(raw, i, length);
        // These three tests must precede the one for codes below 0x20, which would otherwise write
        // a tab as \x09.
        if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            out += escape("\\x%02X", static_cast<unsigned>(codePoint));
        } else if ((codePoint >= 0x80 && codePoint <= 0x9F) || isFormatCharacter(codePoint)) {
            // C1 controls and format characters, which can reorder or hide what follows.
            out += escape(codePoint > 0xFFFF ? "\\U%08X" : "\\u%04X",
                          static_cast<unsigned>(codePoint));
        } else {
            out.append(raw, i, length);
        }
        i += length;
    }
    return out;
}

std::size_t displayWidth(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            ++columns;  // a terminal shows a broken byte as one replacement character
            ++i;
            continue;
        }
        columns += columnsOf(decodeUtf8(text, i, length));
        i += length;
    }
    return columns;
}

std::string cutToColumns(const std::string& text, std::size_t maxColumns) {
    // Text that fits exactly is returned whole; only longer text gives up a column to the
    // ellipsis.
    if (displayWidth(text) <= maxColumns) return text;
    // Room for the ellipsis.
    const std::size_t room = maxColumns > 0 ? maxColumns - 1 : 0;
    std::size_t columns = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = utf8SequenceLength(text, end);
        const std::size_t next =
            columns + (length == 0 ? 1 : columnsOf(decodeUtf8(text, end, length)));
        // A wide character that would straddle the limit is dropped whole, so the result can be a
        // column short: three wide characters cut to 4 leave room for 3, keep one and end up 3
        // columns wide. Zero-width marks after the last kept character still pass, so an accent
        // stays with its letter.
        if (next > room) break;
        columns = next;
        end += length == 0 ? 1 : length;
    }
    return text.substr(0, end) + kEllipsis;
}

}  // namespace qmtool
