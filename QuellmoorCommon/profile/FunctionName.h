// The name QMPROFILE_FUNCTION() gives a scope: the enclosing function's qualified name, without
// its return type and parameters, cut from the host compiler's own signature of it
// (__PRETTY_FUNCTION__ for GCC and Clang, __FUNCSIG__ for MSVC). It lives in the header, as
// every compiler writes its signatures its own way.
#pragma once

#include <cstddef>
#include <string>

namespace quellmoor::profile_detail {

inline bool isNamePart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The start of the qualified name that ends at `end`: back over "::" and bracketed parts, to
// the space, '*' or '&' before it at the top level.
inline std::size_t qualifiedNameStart(const std::string& text, std::size_t end) {
    int depth = 0;
    std::size_t at = end;
    for (; at > 0; --at) {
        const char c = text[at - 1];
        if (c == ')' || c == ']' || c == '>' || c == '}') {
            ++depth;
        } else if (c == '(' || c == '[' || c == '<' || c == '{') {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0 && (c == ' ' || c == '*' || c == '&' || c == ',')) {
            break;
        }
    }
    return at;
}

// Where the operator's name ("operator()", "operator<<", "operator int") that is the last part
// of the qualified name ending at `end` begins, or npos.
inline std::size_t operatorNameStart(const std::string& text, std::size_t end) {
    constexpr std::size_t kLength = 8;  // "operator"
    for (std::size_t at = text.rfind("operator", end); at != std::string::npos;
         at = at == 0 ? std::string::npos : text.rfind("operator", at - 1)) {
        if (at + kLength > end || (at > 0 && isNamePart(text[at - 1]))) continue;
        if (at + kLength < end && isNamePart(text[at + kLength])) continue;  // "operators"
        // A conversion names a type, which may be qualified; a symbol is the last part.
        const bool conversion = at + kLength + 1 < end && text[at + kLength] == ' ' &&
                                isNamePart(text[at + kLength + 1]);
        const std::size_t scope = text.find("::", at + kLength);
        return conversion || scope == std::string::npos || scope >= end ? at : std::string::npos;
    }
    return std::string::npos;
}

// Whether text[from, end) holds only what may follow a parameter list: "const", "&&", ...
inline bool onlyQualifiers(const std::string& text, std::size_t from, std::size_t end) {
    for (std::size_t at = from; at < end; ++at) {
        if (!isNamePart(text[at]) && text[at] != ' ' && text[at] != '&') return false;
    }
    return true;
}

// The name in the declarator text[0, end), whose parameter list is its last bracketed part.
inline std::string nameInDeclarator(const std::string& text, std::size_t end) {
    const std::size_t close = end == 0 ? std::string::npos : text.rfind(')', end - 1);
    // No parameter list at the end: GCC's lambdas, "Physics::update()::<lambda(int)>".
    if (close == std::string::npos || !onlyQualifiers(text, close + 1, end)) {
        return text.substr(0, end);
    }
    std::size_t open = close;
    for (int depth = 0; open > 0; --open) {
        if (text[open] == ')') ++depth;
        if (text[open] == '(' && --depth == 0) break;
    }
    const std::size_t operatorName = operatorNameStart(text, open);
    if (operatorName != std::string::npos) {
        const std::size_t start = qualifiedNameStart(text, operatorName);
        return text.substr(start, open - start);
    }
    std::size_t nameEnd = open;
    while (nameEnd > 0 && text[nameEnd - 1] == ' ') --nameEnd;
    // A function returning a function pointer, "void (* name(int))(float)": the name is inside.
    if (nameEnd > 0 && text[nameEnd - 1] == ')') return nameInDeclarator(text, nameEnd - 1);
    const std::size_t start = qualifiedNameStart(text, nameEnd);
    return text.substr(start, nameEnd - start);
}

// "int Physics::step(float) const" gives "Physics::step"; a template's arguments, which GCC and
// Clang write after the signature, follow the name: "tick [T = int]".
inline std::string functionName(const char* signature) {
    std::string text = signature;
    std::string templateArguments;
    if (!text.empty() && text.back() == ']') {
        int depth = 0;
        for (std::size_t at = text.size(); at > 0; --at) {
            const char c = text[at - 1];
            if (c == ']') ++depth;
            if (c == '[' && --depth == 0) {
                templateArguments = text.substr(at - 1);
                text.erase(at > 1 && text[at - 2] == ' ' ? at - 2 : at - 1);
                break;
            }
        }
        if (templateArguments.rfind("[with ", 0) == 0) templateArguments.erase(1, 5);
    }
    std::string name = nameInDeclarator(text, text.size());
    if (!templateArguments.empty()) name += ' ' + templateArguments;
    return name;
}

}  // namespace quellmoor::profile_detail

#if defined(_MSC_VER) && !defined(__clang__)
#define QMPROFILE_FUNCTION_SIGNATURE __FUNCSIG__
#else
#define QMPROFILE_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#endif
