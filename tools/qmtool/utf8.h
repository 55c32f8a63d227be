// Which bytes of a name are well-formed UTF-8, for the outputs that must be text (JSON, SVG).
#pragma once

#include <cstddef>
#include <string>

namespace qmtool {

// A byte that continues a multi-byte sequence, 10xxxxxx.
inline bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence that starts at text[at], or 0 when none starts there:
// no overlong forms, no UTF-16 surrogates and nothing above U+10FFFF.
std::size_t utf8SequenceLength(const std::string& text, std::size_t at);

// The code point of the well-formed sequence of `length` bytes at text[at].
char32_t decodeUtf8(const std::string& text, std::size_t at, std::size_t length);

// Unicode's format characters (category Cf): the bidirectional embeddings, overrides and
// isolates, zero-width joiners, the byte order mark, tags and the like, which change how
// the text around them is shown without showing themselves.
bool isFormatCharacter(char32_t codePoint);

// What stands in for each byte that starts no well-formed sequence: U+FFFD.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace qmtool
