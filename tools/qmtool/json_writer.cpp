/*
 * Builds JSON text by joining strings. The number, string and array functions return finished
 * pieces of JSON; an object collects such pieces under their keys, in order, and joins them when
 * asked for its text. The object escapes only its keys, so a text value must go through the string
 * function first.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "utf8.h"

namespace qmtool {

namespace {

// Kept generic so that a float is formatted as a float: 0.1f gives 0.1, where widening it to
// double first would give 0.10000000149011612.
template <typename Number>
std::string shortestJsonNumber(Number value) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end comes from ptr.
    return std::string(text, result.ptr);
}

}  // namespace

std::string jsonNumber(double value) { return shortestJsonNumber(value); }

std::string jsonNumber(float value) { return shortestJsonNumber(value); }

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // JSON must be UTF-8, and a name is raw bytes.
            out += kReplacementCharacter;
            // Only one byte is skipped, because the next may begin a valid character.
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i++]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string jsonArray(const std::vector<float>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += jsonNumber(values[i]);
    }
    return out + "]";
}

// A repeated key is not merged: both members appear in the text.
JsonObject& JsonObject::add(const std::string& key, const std::string& formattedValue) {
    members_.emplace_back(key, formattedValue);
    return *this;
}

std::string JsonObject::str() const {
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i > 0) out += ", ";
        out += jsonString(members_[i].first) + ": " + members_[i].second;
    }
    return out + "}";
}

}  // namespace qmtool
