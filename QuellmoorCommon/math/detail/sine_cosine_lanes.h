// XMScalarSinCos on many angles at once and without branches, in the lanes of wide_lanes.h: the
// same operations on the same values, each rounded on its own (a subtraction as the addition of
// the negation, which rounds the same), so the same bits in every lane. Its folding into
// [-pi/2, pi/2] picks values instead of jumping, which a random angle mispredicts half of the
// time; and an angle already inside (-3.14, 3.14) skips the reduction, whose quotient is then 0
// (0.159154943 * 3.14 + 0.5 truncates to 0) and leaves angle - 6.283185307 * 0 = angle.
#pragma once

#include "wide_lanes.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math {

// The constants live in sine_cosine.cpp, in memory, so that instructions read them as operands:
// GCC turns a constant it can see into a scalar load and a shuffle.
struct SineCosineConstants {
    FloatLanes signOnly, reductionLimit, half, minusHalf, inverseTwoPi, twoPi;
    FloatLanes halfPi, minusHalfPi, pi, minusPi, one, minusOne;
    FloatLanes sine[5], cosine[5];  // the polynomials' coefficients, highest power first
};

extern const SineCosineConstants kSineCosine;

inline namespace QUELLMOOR_LANES_NAMESPACE {

template <int N>
struct WideSinesCosines {
    Wide<N> s, c;
};

// The angle minus its nearest multiple of 2 pi, as XMScalarSinCos reduces it.
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> reduced(const Wide<N>& angles) {
    const SineCosineConstants& k = kSineCosine;
    const Wide<N> magnitude = andNot(wide<N>(k.signOnly), angles);
    if (maskBits(less(magnitude, wide<N>(k.reductionLimit))) == kAllLanes<N>) return angles;
    const Wide<N> rounding =
        select(greaterOrEqual(angles, zeros<N>()), wide<N>(k.half), wide<N>(k.minusHalf));
    const Wide<N> scaled = add(mul(wide<N>(k.inverseTwoPi), angles), rounding);
    // Truncation gives INT_MIN for NaN and out-of-range values, as the scalar conversion does.
    const Wide<N> quotient = truncated(scaled);
    return sub(angles, mul(wide<N>(k.twoPi), quotient));
}

// Each lane on its own: a lane's result depends on that lane's angle only (the skipped
// reduction leaves an angle as the reduction would).
template <int N>
QUELLMOOR_ALWAYS_INLINE WideSinesCosines<N> sinesCosines(const Wide<N>& angles) {
    const SineCosineConstants& k = kSineCosine;
    const Wide<N> y = reduced(angles);
    const Wide<N> above = greater(y, wide<N>(k.halfPi));
    const Wide<N> below = less(y, wide<N>(k.minusHalfPi));
    const Wide<N> folds = bitOr(above, below);
    const Wide<N> mirror = select(above, wide<N>(k.pi), wide<N>(k.minusPi));
    const Wide<N> folded = select(folds, sub(mirror, y), y);
    const Wide<N> sign = select(folds, wide<N>(k.minusOne), wide<N>(k.one));
    const Wide<N> y2 = mul(folded, folded);

    // Each step is (p * y2) + next coefficient, the coefficients of alternating sign.
    Wide<N> s = add(mul(wide<N>(k.sine[0]), y2), wide<N>(k.sine[1]));
    s = add(mul(s, y2), wide<N>(k.sine[2]));
    s = add(mul(s, y2), wide<N>(k.sine[3]));
    s = add(mul(s, y2), wide<N>(k.sine[4]));
    s = add(mul(s, y2), wide<N>(k.one));
    s = mul(s, folded);

    Wide<N> p = add(mul(wide<N>(k.cosine[0]), y2), wide<N>(k.cosine[1]));
    p = add(mul(p, y2), wide<N>(k.cosine[2]));
    p = add(mul(p, y2), wide<N>(k.cosine[3]));
    p = add(mul(p, y2), wide<N>(k.cosine[4]));
    p = add(mul(p, y2), wide<N>(k.one));
    return {s, mul(sign, p)};
}

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math

#endif
