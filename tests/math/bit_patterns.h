// A float's bits and back, with nothing of the library: the hosts' tests, which must not meet
// the library's DirectXMath layer, use it as well as float_bits.h.
#pragma once

#include <cstdint>
#include <cstring>

namespace quellmoor::test {

inline std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace quellmoor::test
