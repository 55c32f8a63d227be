/*
 * Validates, decodes and classifies UTF-8 one sequence at a time, keeping no state between calls.
 * utf8SequenceLength does all the checking, and its nonzero result is the length decodeUtf8 relies
 * on, since that function reads the bytes without testing them. The decoded code point is what
 * isFormatCharacter takes.
 */
#include "utf8.h"

#include <algorithm>
#include <iterator>

namespace qmtool {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Category Cf of Unicode 15.
constexpr CodePointRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

}  // namespace

char32_t decodeUtf8(const std::string& text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // The mask below would strip a bit from ASCII, turning 0x41 into 0x01.
    if (length == 1) return byte(0);
    // The shift leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For E2 80
    // A6, c goes 0x2, 0x80, 0x2026.
    char32_t c = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

bool isFormatCharacter(char32_t codePoint) {
    // 0xAD is the table's lowest entry, so ASCII skips the scan; a lower entry would need this
    // bound lowered.
    if (codePoint < 0xAD) return false;
    return std::any_of(std::begin(kFormatCharacters), std::end(kFormatCharacters),
                       [codePoint](const CodePointRange& range) {
                           return codePoint >= range.first && codePoint <= range.last;
                       });
}

std::size_t utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller keeps at below text.size(); at the end itself this would read the terminator and
    // report a length of 1.
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    // The second byte's range is what rules out overlong forms, surrogates and code points past
    // U+10FFFF; every later byte is a plain continuation byte.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        // ED A0 80 would decode to the surrogate U+D800; A0 is above 9F, so it is refused.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the later bytes are read; a sequence cut off by the end of the text gives
    // 0.
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuationByte(byte(at + k))) return 0;
    }
    return length;
}

}  // namespace qmtool
