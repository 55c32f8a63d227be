// The float arc tangent of glibc 2.36 (its atan2f and the atanf under it, fdlibm's algorithm),
// written again from the algorithm so that many arc tangents can be taken at once with the bits
// the C runtime gives one at a time: the same constants, the same tests on the same bits and the
// same float operations in the same order, each rounded on its own (the files that use it are
// built with -ffp-contract=off and without fast-math). Round to nearest is assumed.
//
// atan2f(y, x), for finite non-zero y and x with x != 1:
//   k = (exponent bits of y - those of x) >> 23, as signed integers
//   z = pi/2 + pi_lo/2 (folded)  when k > 60
//       +0                       when x < 0 and k < -60
//       atanf(|y / x|)           otherwise
//   then by the signs: (+, +) z; (-, +) z with its sign flipped; (+, -) pi - (z - pi_lo);
//   (-, -) (z - pi_lo) - pi, where (y, x) are the signs.
// atanf(t), t >= 0: a band chosen by the bits of t, a reduction u of t for that band, the odd
// polynomial of degree 23 in u as two interleaved polynomials in u^4, and
//   u - u*(s1 + s2)                          below 0.4375 (t itself below 2^-29)
//   atan_hi - ((u*(s1 + s2) - atan_lo) - u)  in the other bands
// Zeros, infinities, NaNs and x == 1 take their own branches; the four-lane form leaves those
// inputs, and subnormal ones, to the caller.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "wide_lanes.h"

namespace quellmoor::math::glibc236 {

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

// The constants, as the C literals of the sources round to float.
constexpr float kTiny = 0x1.4484cp-100f;  // 1.0e-30, added to exact results to round them
constexpr float kQuarterPi = 0x1.921fb6p-1f;
constexpr float kHalfPi = 0x1.921fb6p+0f;
constexpr float kPi = 0x1.921fb6p+1f;
constexpr float kPiLow = -0x1.777a5cp-24f;  // pi - kPi, rounded
// atan of 0.5, 1, 1.5 and infinity, as a float and the float nearest the rest.
constexpr float kBandHigh[4] = {0x1.dac67p-2f, 0x1.921fb4p-1f, 0x1.f730bcp-1f, 0x1.921fb4p+0f};
constexpr float kBandLow[4] = {0x1.586ed2p-28f, 0x1.4442dp-25f, 0x1.281f68p-25f, 0x1.4442dp-24f};
// The coefficients of u^3, u^5, ..., u^23 (the first is 1/3 rounded up, not down).
constexpr float kSeries[11] = {0x1.555556p-2f, -0x1.99999ap-3f, 0x1.24924ap-3f, -0x1.c71c7p-4f,
                               0x1.745cdcp-4f, -0x1.3b0f2ap-4f, 0x1.10d66ap-4f, -0x1.dde2d6p-5f,
                               0x1.97b4b2p-5f, -0x1.2b4442p-5f, 0x1.0ad3aep-6f};

// Bit thresholds of |t|: 2^25, 0.4375, 2^-29, 11/16, 1.1875, 2.4375.
constexpr std::uint32_t kAtLeastLimit = 0x4c000000u;
constexpr std::uint32_t kFirstBand = 0x3ee00000u;
constexpr std::uint32_t kNegligible = 0x31000000u;
constexpr std::uint32_t kSecondBand = 0x3f300000u;
constexpr std::uint32_t kThirdBand = 0x3f980000u;
constexpr std::uint32_t kFourthBand = 0x401c0000u;
// Exponent differences beyond which the quotient's arc tangent is not computed.
constexpr int kFarApart = 60;

// The polynomial part shared by the bands: s1 + s2 for the reduced argument u.
inline float seriesSum(float u) {
    const float u2 = u * u;
    const float u4 = u2 * u2;
    const float* a = kSeries;
    const float odd =
        u2 * (a[0] + u4 * (a[2] + u4 * (a[4] + u4 * (a[6] + u4 * (a[8] + u4 * a[10])))));
    const float even = u4 * (a[1] + u4 * (a[3] + u4 * (a[5] + u4 * (a[7] + u4 * a[9]))));
    return odd + even;
}

// glibc 2.36's atanf, for every float.
inline float arcTangent(float t) {
    const std::uint32_t bits = bitsOf(t);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    const bool negative = (bits >> 31) != 0;
    if (magnitude >= kAtLeastLimit) {
        if (magnitude > 0x7f800000u) return floatOf(bits | 0x00400000u);  // NaN, quieted
        return negative ? -kBandHigh[3] - kBandLow[3] : kBandHigh[3] + kBandLow[3];
    }
    if (magnitude < kFirstBand) {
        if (magnitude < kNegligible) return t;
        return t - t * seriesSum(t);
    }
    const float a = std::fabs(t);
    int band;
    float u;
    if (magnitude < kSecondBand) {
        band = 0;
        u = (2.0f * a - 1.0f) / (2.0f + a);
    } else if (magnitude < kThirdBand) {
        band = 1;
        u = (a - 1.0f) / (a + 1.0f);
    } else if (magnitude < kFourthBand) {
        band = 2;
        u = (a - 1.5f) / (1.0f + 1.5f * a);
    } else {
        band = 3;
        u = -1.0f / a;
    }
    const float result = kBandHigh[band] - ((u * seriesSum(u) - kBandLow[band]) - u);
    return negative ? -result : result;
}

// glibc 2.36's atan2f, for every pair of floats; with XMayBeOne false, for every pair whose x is
// not exactly 1, without the second body that such an x takes.
template <bool XMayBeOne = true>
// NOLINTNEXTLINE(readability-function-cognitive-complexity): its special cases read in order.
inline float arcTangent2(float y, float x) {
    const std::uint32_t yBits = bitsOf(y), xBits = bitsOf(x);
    const std::uint32_t yMagnitude = yBits & 0x7fffffffu, xMagnitude = xBits & 0x7fffffffu;
    // A NaN: glibc returns x + y, which SSE gives as x quieted when x is NaN, else y quieted;
    // spelled out, as a compiler may order the operands of a sum either way.
    if (xMagnitude > 0x7f800000u) return floatOf(xBits | 0x00400000u);
    if (yMagnitude > 0x7f800000u) return floatOf(yBits | 0x00400000u);
    if constexpr (XMayBeOne) {
        if (xBits == 0x3f800000u) return arcTangent(y);
    }
    const bool yNegative = (yBits >> 31) != 0, xNegative = (xBits >> 31) != 0;
    if (yMagnitude == 0) {
        if (!xNegative) return y;
        return yNegative ? -kPi - kTiny : kPi + kTiny;
    }
    if (xMagnitude == 0) return yNegative ? -kHalfPi - kTiny : kHalfPi + kTiny;
    if (xMagnitude == 0x7f800000u) {
        if (yMagnitude == 0x7f800000u) {
            if (!xNegative) return yNegative ? -kQuarterPi - kTiny : kQuarterPi + kTiny;
            return yNegative ? -3.0f * kQuarterPi - kTiny : 3.0f * kQuarterPi + kTiny;
        }
        if (!xNegative) return yNegative ? -0.0f : 0.0f;
        return yNegative ? -kPi - kTiny : kPi + kTiny;
    }
    if (yMagnitude == 0x7f800000u) return yNegative ? -kHalfPi - kTiny : kHalfPi + kTiny;

    const int apart = (static_cast<int>(yMagnitude) - static_cast<int>(xMagnitude)) >> 23;
    float z;
    if (apart > kFarApart) {
        z = kHalfPi + 0.5f * kPiLow;
    } else if (xNegative && apart < -kFarApart) {
        z = 0.0f;
    } else {
        z = arcTangent(std::fabs(y / x));
    }
    if (!xNegative) return yNegative ? floatOf(bitsOf(z) ^ 0x80000000u) : z;
    return yNegative ? (z - kPiLow) - kPi : kPi - (z - kPiLow);
}

}  // namespace quellmoor::math::glibc236

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math {

// The replica's constants in four lanes, in memory (arc_tangent.cpp). A threshold that a
// magnitude reaches (>=) is stored less one, for the greater-than comparison of integers.
struct ArcTangentConstants {
    BitLanes magnitudeOnly, signOnly, one, smallestNormal, largestFinite;
    BitLanes limitBelow, firstBandBelow, negligible, secondBandBelow, thirdBandBelow,
        fourthBandBelow;
    BitLanes farApart, minusFarApart;
    // The reduction of each band, below 0.4375 and bands 0 to 3, is (P*t - Q) / (P + Q*t):
    // t / 1, (2t - 1) / (2 + t), (t - 1) / (1 + t), (t - 1.5) / (1 + 1.5t), -1 / t. Stored as
    // the first band's value and then the bits in which each band's differs from the one before.
    BitLanes scale[5], offset[5];
    BitLanes bandHigh[4], bandLow[4];  // the same, for bands 0 to 3
    FloatLanes series[11];
    FloatLanes limit, farApartValue, pi, piLow;
};

extern const ArcTangentConstants kArcTangent;

inline namespace QUELLMOOR_LANES_NAMESPACE {

// The lanes whose inputs the four-lane arc tangent leaves to the scalar one: a zero, subnormal,
// infinite or NaN y or x, or an x of exactly 1.
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> arcTangentLeavesOut(const Wide<N>& y, const Wide<N>& x) {
    const ArcTangentConstants& k = kArcTangent;
    const Wide<N> yMagnitude = bitAnd(y, wide<N>(k.magnitudeOnly));
    const Wide<N> xMagnitude = bitAnd(x, wide<N>(k.magnitudeOnly));
    const Wide<N> smallest = wide<N>(k.smallestNormal), largest = wide<N>(k.largestFinite);
    const Wide<N> yOut = bitOr(intLess(yMagnitude, smallest), intGreater(yMagnitude, largest));
    const Wide<N> xOut = bitOr(intLess(xMagnitude, smallest), intGreater(xMagnitude, largest));
    return bitOr(bitOr(yOut, xOut), intEqual(x, wide<N>(k.one)));
}

// A band's constant in each lane: changes[0] where none of the bands in[first..3] holds, and
// through each of them that holds, the next value (XORed on by the change that follows).
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> banded(const BitLanes* changes, const Wide<N> (&in)[4], int first) {
    Wide<N> value = wide<N>(changes[0]);
    for (int b = first; b < 4; ++b)
        value = bitXor(value, bitAnd(in[b], wide<N>(changes[b + 1 - first])));
    return value;
}

// atan2f of glibc 2.36 in every lane that arcTangentLeavesOut does not flag; the flagged lanes
// hold values of no meaning.
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> arcTangent2(const Wide<N>& y, const Wide<N>& x) {
    const ArcTangentConstants& k = kArcTangent;
    const Wide<N> magnitudeOnly = wide<N>(k.magnitudeOnly);
    const Wide<N> yMagnitude = bitAnd(y, magnitudeOnly), xMagnitude = bitAnd(x, magnitudeOnly);
    const Wide<N> apart = intShiftRight<23>(intSub(yMagnitude, xMagnitude));
    const Wide<N> farAbove = intGreater(apart, wide<N>(k.farApart));
    const Wide<N> xNegative = intLess(x, zeros<N>());
    const Wide<N> farBelow = bitAnd(xNegative, intLess(apart, wide<N>(k.minusFarApart)));

    // atanf of the quotient's magnitude.
    const Wide<N> t = bitAnd(div(y, x), magnitudeOnly);
    const Wide<N> in[4] = {
        intGreater(t, wide<N>(k.firstBandBelow)), intGreater(t, wide<N>(k.secondBandBelow)),
        intGreater(t, wide<N>(k.thirdBandBelow)), intGreater(t, wide<N>(k.fourthBandBelow))};
    const Wide<N> scale = banded(k.scale, in, 0), offset = banded(k.offset, in, 0);
    const Wide<N> numerator = sub(mul(scale, t), offset);
    const Wide<N> denominator = add(scale, mul(offset, t));
    const Wide<N> u = div(numerator, denominator);
    const Wide<N> u2 = mul(u, u);
    const Wide<N> u4 = mul(u2, u2);
    const FloatLanes* a = k.series;
    Wide<N> odd = add(wide<N>(a[8]), mul(u4, wide<N>(a[10])));
    odd = add(wide<N>(a[6]), mul(u4, odd));
    odd = add(wide<N>(a[4]), mul(u4, odd));
    odd = add(wide<N>(a[2]), mul(u4, odd));
    odd = mul(u2, add(wide<N>(a[0]), mul(u4, odd)));
    Wide<N> even = add(wide<N>(a[7]), mul(u4, wide<N>(a[9])));
    even = add(wide<N>(a[5]), mul(u4, even));
    even = add(wide<N>(a[3]), mul(u4, even));
    even = mul(u4, add(wide<N>(a[1]), mul(u4, even)));
    const Wide<N> uSeries = mul(u, add(odd, even));
    const Wide<N> firstBand = sub(u, uSeries);
    const Wide<N> otherBands =
        sub(banded(k.bandHigh, in, 1), sub(sub(uSeries, banded(k.bandLow, in, 1)), u));
    Wide<N> z = select(in[0], otherBands, firstBand);
    z = select(intLess(t, wide<N>(k.negligible)), t, z);
    z = select(intGreater(t, wide<N>(k.limitBelow)), wide<N>(k.limit), z);

    z = select(farAbove, wide<N>(k.farApartValue), z);
    z = andNot(farBelow, z);
    const Wide<N> ySign = bitAnd(y, wide<N>(k.signOnly));
    const Wide<N> shifted = sub(z, wide<N>(k.piLow));
    const Wide<N> pi = wide<N>(k.pi);
    const Wide<N> leftHalf = select(intLess(y, zeros<N>()), sub(shifted, pi), sub(pi, shifted));
    return select(xNegative, leftHalf, bitXor(z, ySign));
}

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math

#endif
