// Float comparisons that see every bit, for tests of exact results.
#pragma once

#include <QuellmoorCommon/QuellmoorCommon.h>
#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "bit_patterns.h"

namespace quellmoor::test {

// Equal bits, both NaN, or both zero of either sign.
inline bool sameResult(float actual, float expected) {
    if (std::isnan(actual) && std::isnan(expected)) return true;
    if (actual == 0.0f && expected == 0.0f) return true;
    return bitsOf(actual) == bitsOf(expected);
}

// The reference data's expected NaN whose sign the order of an operation's operands decides.
constexpr std::uint32_t kAnyNaNBits = 0x7fffffffu;

// What the reference data calls a match: sameResult, and a NaN of the expected NaN's sign unless
// that is kAnyNaNBits.
inline bool matchesExpected(float actual, float expected) {
    if (std::isnan(actual) && std::isnan(expected) && bitsOf(expected) != kAnyNaNBits)
        return std::signbit(actual) == std::signbit(expected);
    return sameResult(actual, expected);
}

inline std::string describe(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g (%08x)", static_cast<double>(value), bitsOf(value));
    return text;
}

struct Elements {
    float e[4][4];
};

inline Elements elementsOf(const DirectX::XMMATRIX& X) {
    Elements elements;
    std::memcpy(&elements, &X, sizeof elements);
    return elements;
}

inline DirectX::XMMATRIX matrixOf(const float (&e)[4][4]) {
    DirectX::XMMATRIX X;
    std::memcpy(&X, &e, sizeof X);
    return X;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNearestHalfPi = 1.57079637f;
constexpr float kNearestPi = 3.14159274f;

}  // namespace quellmoor::test
