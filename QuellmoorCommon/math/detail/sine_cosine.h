// XMScalarSinCos on four angles at once and without branches: the same operations on the same
// values, each rounded on its own (a subtraction as the addition of the negation, which rounds
// the same), so the same bits in every lane. Its folding into [-pi/2, pi/2] picks values instead
// of jumping, which a random angle mispredicts half of the time; and an angle already inside
// (-3.14, 3.14) skips the reduction, whose quotient is then 0 (0.159154943 * 3.14 + 0.5
// truncates to 0) and leaves angle - 6.283185307 * 0 = angle.
#pragma once

#include <cmath>

#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>

#include "row_products.h"
#include "sine_cosine_polynomials.h"
#include "wide_lanes.h"

namespace quellmoor::math {

struct SinesCosines {
    Row s, c;
};

#if QUELLMOOR_MATH_SSE

// The constants live in sine_cosine.cpp, in memory, so that instructions read them as operands:
// GCC turns a constant it can see into a scalar load and a shuffle.
struct SineCosineConstants {
    FloatLanes signOnly, reductionLimit, half, minusHalf, inverseTwoPi, twoPi;
    FloatLanes halfPi, minusHalfPi, pi, minusPi, one, minusOne;
    FloatLanes sine[5], cosine[5];  // the polynomials' coefficients, highest power first
};

extern const SineCosineConstants kSineCosine;

template <int N>
struct WideSinesCosines {
    Wide<N> s, c;
};

// The angle minus its nearest multiple of 2 pi, as XMScalarSinCos reduces it.
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> reduced(const Wide<N>& angles) {
    const SineCosineConstants& k = kSineCosine;
    const Wide<N> magnitude = andNot(wide<N>(k.signOnly), angles);
    if (maskBits(less(magnitude, wide<N>(k.reductionLimit))) == (1u << (4 * N)) - 1) return angles;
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

inline SinesCosines sinesCosines(Row angles) {
    const WideSinesCosines<1> both = sinesCosines(Wide<1>{{angles}});
    return {both.s.g[0], both.c.g[0]};
}

#else

inline SinesCosines sinesCosines(const Row& angles) {
    SinesCosines result;
    for (int i = 0; i < 4; ++i)
        DirectX::XMScalarSinCos(&result.s.lane[i], &result.c.lane[i], angles.lane[i]);
    return result;
}

#endif

inline void sineCosine(float angle, float& s, float& c) {
    const SinesCosines both = sinesCosines(makeRow(angle, 0, 0, 0));
    s = laneOf<0>(both.s);
    c = laneOf<0>(both.c);
}

// The sine and cosine of a removal, XMScalarSinCos's bits. A removal is a measured angle or its
// negation, within [-pi, pi]: below 3.14 XMScalarSinCos's reduction subtracts 2 pi * 0 and leaves
// the angle as it is, so it is skipped here, off the chain from one arc tangent to the next; and
// its fold into [-pi/2, pi/2] picks values instead of jumping, which a random angle mispredicts
// half of the time.
struct ScalarTurn {
    float s, c;
};

inline ScalarTurn scalarTurnOf(float removal) {
    ScalarTurn t;
    if (!(std::fabs(removal) < 3.14f)) {  // pi itself, or what no arc tangent gives
        DirectX::XMScalarSinCos(&t.s, &t.c, removal);
        return t;
    }
    const bool above = removal > 1.570796327f, below = removal < -1.570796327f;
    const float mirror = above ? 3.141592654f : -3.141592654f;
    const bool folds = above || below;
    const float y = folds ? mirror - removal : removal;
    const float sign = folds ? -1.0f : 1.0f;
    const float y2 = y * y;
    t.s = sinePolynomial(y, y2);
    const float p = cosinePolynomial(y2);
    t.c = sign * p;
    return t;
}

}  // namespace quellmoor::math
