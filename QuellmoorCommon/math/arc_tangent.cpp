// The constants of the four-lane arc tangent, defined out of line so that instructions read them
// from memory.
#include "detail/arc_tangent.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math {
namespace {

using namespace glibc236;

// Keeps the exact bit pattern, so 1.0f becomes 0x3f800000 in each lane and can be XORed as an
// integer.
constexpr BitLanes splatFloatBits(float value) {
    return splatBits(__builtin_bit_cast(std::uint32_t, value));
}

// The first value, then each next value's bits XOR the one before.
template <std::size_t Count>
constexpr void changesOf(const float (&values)[Count], BitLanes (&changes)[Count]) {
    // XORing entries 0 to i gives back values[i], because the terms between cancel. For 1, 2, 1
    // the entries are 0x3f800000, 0x7fc00000, 0x7fc00000.
    changes[0] = splatFloatBits(values[0]);
    for (std::size_t i = 1; i < Count; ++i) {
        changes[i] = splatBits(__builtin_bit_cast(std::uint32_t, values[i]) ^
                               __builtin_bit_cast(std::uint32_t, values[i - 1]));
    }
}

constexpr ArcTangentConstants makeConstants() {
    ArcTangentConstants k{};
    k.magnitudeOnly = splatBits(0x7fffffffu);
    k.signOnly = splatBits(0x80000000u);
    k.one = splatBits(0x3f800000u);
    k.smallestNormal = splatBits(0x00800000u);
    k.largestFinite = splatBits(0x7f7fffffu);
    // For integers, bits > t - 1 means bits >= t, so a greater-than comparison includes the
    // threshold itself.
    k.limitBelow = splatBits(kAtLeastLimit - 1);
    k.firstBandBelow = splatBits(kFirstBand - 1);
    k.negligible = splatBits(kNegligible);
    k.secondBandBelow = splatBits(kSecondBand - 1);
    k.thirdBandBelow = splatBits(kThirdBand - 1);
    k.fourthBandBelow = splatBits(kFourthBand - 1);
    k.farApart = splatBits(static_cast<std::uint32_t>(kFarApart));
    // The cast wraps modulo 2^32, leaving the two's complement pattern of the negative bound.
    k.minusFarApart = splatBits(static_cast<std::uint32_t>(-kFarApart));
    // With scale s and offset o, (s*x - o) / (s + o*x) gives each band's reduced argument: x, (2x
    // - 1)/(2 + x), (x - 1)/(1 + x), (x - 1.5)/(1 + 1.5x), -1/x. Both arrays must keep the same
    // band order.
    const float scales[5] = {1.0f, 2.0f, 1.0f, 1.0f, 0.0f};
    const float offsets[5] = {0.0f, 1.0f, 1.0f, 1.5f, 1.0f};
    changesOf(scales, k.scale);
    changesOf(offsets, k.offset);
    changesOf(kBandHigh, k.bandHigh);
    changesOf(kBandLow, k.bandLow);
    for (int i = 0; i < 11; ++i) k.series[i] = splatFloat(kSeries[i]);
    k.limit = splatFloat(kBandHigh[3] + kBandLow[3]);
    k.farApartValue = splatFloat(kHalfPi + 0.5f * kPiLow);
    k.pi = splatFloat(kPi);
    k.piLow = splatFloat(kPiLow);
    return k;
}

}  // namespace

const ArcTangentConstants kArcTangent = makeConstants();

}  // namespace quellmoor::math

#endif
