// XMScalarSinCos on four angles at once and without branches: the same operations on the same
// values, each rounded on its own, so the same bits in every lane. Its folding into
// [-pi/2, pi/2] picks values instead of jumping, which a random angle mispredicts half of the
// time; and an angle already inside (-3.14, 3.14) skips the reduction, whose quotient is then 0
// (0.159154943 * 3.14 + 0.5 truncates to 0) and leaves angle - 6.283185307 * 0 = angle.
#pragma once

#include <QuellmoorCommon/math/DirectXMathLayer.h>

#include "row_products.h"

namespace quellmoor::math {

struct SinesCosines {
    Row s, c;
};

#if QUELLMOOR_ROWS_SSE

inline __m128 choose(__m128 mask, __m128 ifTrue, __m128 ifFalse) {
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// The angle minus its nearest multiple of 2 pi, as XMScalarSinCos reduces it.
inline __m128 reduced(__m128 angles) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), angles);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(3.14f))) == 0xF) return angles;
    const __m128 rounding =
        choose(_mm_cmpge_ps(angles, _mm_setzero_ps()), _mm_set1_ps(0.5f), _mm_set1_ps(-0.5f));
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.159154943f), angles), rounding);
    // Truncation gives INT_MIN for NaN and out-of-range values, as the scalar conversion does.
    const __m128 quotient = _mm_cvtepi32_ps(_mm_cvttps_epi32(scaled));
    return _mm_sub_ps(angles, _mm_mul_ps(_mm_set1_ps(6.283185307f), quotient));
}

inline SinesCosines sinesCosines(Row angles) {
    const __m128 y = reduced(angles);
    const __m128 above = _mm_cmpgt_ps(y, _mm_set1_ps(1.570796327f));
    const __m128 below = _mm_cmplt_ps(y, _mm_set1_ps(-1.570796327f));
    const __m128 folds = _mm_or_ps(above, below);
    const __m128 mirror = choose(above, _mm_set1_ps(3.141592654f), _mm_set1_ps(-3.141592654f));
    const __m128 folded = choose(folds, _mm_sub_ps(mirror, y), y);
    const __m128 sign = choose(folds, _mm_set1_ps(-1.0f), _mm_set1_ps(1.0f));
    const __m128 y2 = _mm_mul_ps(folded, folded);

    __m128 s =
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-2.3889859e-08f), y2), _mm_set1_ps(2.7525562e-06f));
    s = _mm_sub_ps(_mm_mul_ps(s, y2), _mm_set1_ps(0.00019840874f));
    s = _mm_add_ps(_mm_mul_ps(s, y2), _mm_set1_ps(0.0083333310f));
    s = _mm_sub_ps(_mm_mul_ps(s, y2), _mm_set1_ps(0.16666667f));
    s = _mm_add_ps(_mm_mul_ps(s, y2), _mm_set1_ps(1.0f));
    s = _mm_mul_ps(s, folded);

    __m128 p =
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-2.6051615e-07f), y2), _mm_set1_ps(2.4760495e-05f));
    p = _mm_sub_ps(_mm_mul_ps(p, y2), _mm_set1_ps(0.0013888378f));
    p = _mm_add_ps(_mm_mul_ps(p, y2), _mm_set1_ps(0.041666638f));
    p = _mm_sub_ps(_mm_mul_ps(p, y2), _mm_set1_ps(0.5f));
    p = _mm_add_ps(_mm_mul_ps(p, y2), _mm_set1_ps(1.0f));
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
