// XMScalarSinCos on four angles at once and without branches: the same operations on the same
// values, each rounded on its own (a subtraction as the addition of the negation, which rounds
// the same), so the same bits in every lane. Its folding into [-pi/2, pi/2] picks values instead
// of jumping, which a random angle mispredicts half of the time; and an angle already inside
// (-3.14, 3.14) skips the reduction, whose quotient is then 0 (0.159154943 * 3.14 + 0.5
// truncates to 0) and leaves angle - 6.283185307 * 0 = angle.
#pragma once

#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>

#include "row_products.h"

namespace quellmoor::math {

struct SinesCosines {
    Row s, c;
};

#if QUELLMOOR_ROWS_SSE

// A constant in all four lanes, in memory, so an instruction reads it as its operand. GCC turns a
// constant it can see into a scalar load and a shuffle; these live in sine_cosine.cpp.
struct alignas(16) Lanes {
    float lane[4];
};

struct SineCosineConstants {
    Lanes signOnly, reductionLimit, half, minusHalf, inverseTwoPi, twoPi;
    Lanes halfPi, minusHalfPi, pi, minusPi, one, minusOne;
    Lanes sine[5], cosine[5];  // the polynomials' coefficients, highest power first
};

extern const SineCosineConstants kSineCosine;

inline __m128 lanes(const Lanes& constant) { return _mm_load_ps(constant.lane); }

inline __m128 choose(__m128 mask, __m128 ifTrue, __m128 ifFalse) {
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// The angle minus its nearest multiple of 2 pi, as XMScalarSinCos reduces it.
inline __m128 reduced(__m128 angles) {
    const SineCosineConstants& k = kSineCosine;
    const __m128 magnitude = _mm_andnot_ps(lanes(k.signOnly), angles);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, lanes(k.reductionLimit))) == 0xF) return angles;
    const __m128 rounding =
        choose(_mm_cmpge_ps(angles, _mm_setzero_ps()), lanes(k.half), lanes(k.minusHalf));
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(lanes(k.inverseTwoPi), angles), rounding);
    // Truncation gives INT_MIN for NaN and out-of-range values, as the scalar conversion does.
    const __m128 quotient = _mm_cvtepi32_ps(_mm_cvttps_epi32(scaled));
    return _mm_sub_ps(angles, _mm_mul_ps(lanes(k.twoPi), quotient));
}

inline SinesCosines sinesCosines(Row angles) {
    const SineCosineConstants& k = kSineCosine;
    const __m128 y = reduced(angles);
    const __m128 above = _mm_cmpgt_ps(y, lanes(k.halfPi));
    const __m128 below = _mm_cmplt_ps(y, lanes(k.minusHalfPi));
    const __m128 folds = _mm_or_ps(above, below);
    const __m128 mirror = choose(above, lanes(k.pi), lanes(k.minusPi));
    const __m128 folded = choose(folds, _mm_sub_ps(mirror, y), y);
    const __m128 sign = choose(folds, lanes(k.minusOne), lanes(k.one));
    const __m128 y2 = _mm_mul_ps(folded, folded);

    // Each step is (p * y2) + next coefficient, the coefficients of alternating sign.
    __m128 s = _mm_add_ps(_mm_mul_ps(lanes(k.sine[0]), y2), lanes(k.sine[1]));
    s = _mm_add_ps(_mm_mul_ps(s, y2), lanes(k.sine[2]));
    s = _mm_add_ps(_mm_mul_ps(s, y2), lanes(k.sine[3]));
    s = _mm_add_ps(_mm_mul_ps(s, y2), lanes(k.sine[4]));
    s = _mm_add_ps(_mm_mul_ps(s, y2), lanes(k.one));
    s = _mm_mul_ps(s, folded);

    __m128 p = _mm_add_ps(_mm_mul_ps(lanes(k.cosine[0]), y2), lanes(k.cosine[1]));
    p = _mm_add_ps(_mm_mul_ps(p, y2), lanes(k.cosine[2]));
    p = _mm_add_ps(_mm_mul_ps(p, y2), lanes(k.cosine[3]));
    p = _mm_add_ps(_mm_mul_ps(p, y2), lanes(k.cosine[4]));
    p = _mm_add_ps(_mm_mul_ps(p, y2), lanes(k.one));
    return {s, _mm_mul_ps(sign, p)};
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
    const SinesCosines both = sinesCosines(rowOf(angle, 0, 0, 0));
    s = laneOf<0>(both.s);
    c = laneOf<0>(both.c);
}

}  // namespace quellmoor::math
