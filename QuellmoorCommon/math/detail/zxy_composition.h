// The composition R_Z(roll) * R_X(pitch) * R_Y(yaw) * T(x, y, z) in closed form, written into an
// M34, for the yaw-pitch-roll transform and the Euler order (Z, X, Y).
//
// Expanding the full products leaves each element with one to three real terms, in this
// association (m[r][c] = X[c][r]):
//   row 0: cr*cy + (sr*sp)*sy,     (-sr)*cy + (cr*sp)*sy,     cp*sy,  x + 0
//   row 1: sr*cp,                  cr*cp,                     -sp,    y + 0
//   row 2: cr*(-sy) + (sr*sp)*cy,  (-sr)*(-sy) + (cr*sp)*cy,  cp*cy,  z + 0
// Every other term of the full products is a finite value times +0. Such a zero changes no
// non-zero sum, and a product or sum of values that agree except for the sign of zeros agrees
// the same way; so where these results are not zero and nothing overflows they are the full
// product's bits. With |s|, |c| <= 1 nothing overflows; a zero result or a non-finite input
// makes the caller take the full products instead.
#pragma once

#include <cstring>

#include "sine_cosine.h"

namespace quellmoor::math {

// Writes m and returns true, or returns false without vouching for m.
// turns holds the sines and cosines of roll, pitch and yaw in lanes 0, 1 and 2.
inline bool composeZXY(const SinesCosines& turns, float x, float y, float z, float (&m)[3][4]) {
#if QUELLMOOR_MATH_SSE
    const __m128 S = turns.s, C = turns.c;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 signOnly = _mm_set1_ps(-0.0f);
    const __m128 within = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(signOnly, S), one),
                                     _mm_cmple_ps(_mm_andnot_ps(signOnly, C), one));
    const __m128 offsets = _mm_set_ps(0.0f, z, y, x);
    const __m128 offsetsFinite = _mm_cmpeq_ps(_mm_sub_ps(offsets, offsets), _mm_setzero_ps());
    if ((_mm_movemask_ps(_mm_and_ps(within, offsetsFinite)) & 0x7) != 0x7) return false;

    const __m128 sy = _mm_shuffle_ps(S, S, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 cy = _mm_shuffle_ps(C, C, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 sp = _mm_shuffle_ps(S, S, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 cp = _mm_shuffle_ps(C, C, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 interleaved = _mm_unpacklo_ps(S, C);  // sr, cr, sp, cp
    // (sr*sp, cr*sp, cp): the terms that meet the yaw's sine and cosine.
    const __m128 srCrCp = _mm_shuffle_ps(interleaved, interleaved, _MM_SHUFFLE(3, 3, 1, 0));
    const __m128 spSpOne = _mm_shuffle_ps(sp, one, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 tilted = _mm_mul_ps(srCrCp, spSpOne);
    // (cr, -sr, 0): the roll terms that meet them.
    const __m128 keepFirstTwo = _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1));
    const __m128 level = _mm_and_ps(_mm_unpacklo_ps(C, _mm_xor_ps(S, signOnly)), keepFirstTwo);

    const __m128 row0 = _mm_add_ps(_mm_mul_ps(level, cy), _mm_mul_ps(tilted, sy));
    const __m128 row2 =
        _mm_add_ps(_mm_mul_ps(level, _mm_xor_ps(sy, signOnly)), _mm_mul_ps(tilted, cy));
    // (sr, cr, -sp) * (cp, cp, 1).
    const __m128 srCrMinusSp = _mm_xor_ps(
        interleaved, _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0)));
    const __m128 row1 = _mm_mul_ps(srCrMinusSp, _mm_shuffle_ps(cp, one, _MM_SHUFFLE(0, 0, 0, 0)));

    const __m128 zero = _mm_setzero_ps();
    const __m128 anyZero = _mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(row0, zero), _mm_cmpeq_ps(row1, zero)),
                                     _mm_cmpeq_ps(row2, zero));
    if ((_mm_movemask_ps(anyZero) & 0x7) != 0) return false;

    _mm_storeu_ps(m[0], row0);
    _mm_storeu_ps(m[1], row1);
    _mm_storeu_ps(m[2], row2);
    m[0][3] = x + 0.0f;
    m[1][3] = y + 0.0f;
    m[2][3] = z + 0.0f;
    return true;
#else
    (void)turns, (void)x, (void)y, (void)z, (void)m;
    return false;
#endif
}

}  // namespace quellmoor::math
