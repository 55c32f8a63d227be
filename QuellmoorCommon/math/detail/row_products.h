// One row of an XMMATRIX times an elementary rotation or a translation, with the bits of
// XMMatrixMultiply: (a.x*B.r[0] + a.z*B.r[2]) + (a.y*B.r[1] + a.w*B.r[3]). Row i of a product
// depends on row i of the left factor only, so an operation that reads a few rows of a chain of
// products forms just those rows.
//
// The shortcut forms only the real terms of each element: the entries of a rotation or a
// translation are mostly 0 and 1, and for a finite element x*1 is x and x*0 a zero. With at most
// two real terms an element's non-zero sum does not depend on association or on added zeros, so
// the shortcut's non-zero results are the full product's. A sum that is zero is -0 only when
// every term is -0: a +0 from the shortcut has a term that is not -0, which the full product adds
// too, so it is +0 there as well. Only a -0, or a row holding an infinity or a NaN (where x*0 is
// NaN), is left unvouched for; that row takes the full product.
#pragma once

#include <QuellmoorCommon/math/Transform.h>

#include "minus_sine.h"

namespace quellmoor::math {

// Four lanes x, y, z, w: in registers where the build has SSE, so rows never pass through memory.
#if QUELLMOOR_MATH_SSE
using Row = __m128;

inline Row makeRow(float x, float y, float z, float w) { return _mm_set_ps(w, z, y, x); }

template <int Lane>
inline float laneOf(Row row) {
    return _mm_cvtss_f32(_mm_shuffle_ps(row, row, _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

template <int Lane>
inline Row broadcast(Row row) {
    return _mm_shuffle_ps(row, row, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

inline Row plus(Row a, Row b) { return _mm_add_ps(a, b); }
inline Row times(Row a, Row b) { return _mm_mul_ps(a, b); }
#else
struct Row {
    float lane[4];
};

inline Row makeRow(float x, float y, float z, float w) { return {{x, y, z, w}}; }

template <int Lane>
inline float laneOf(const Row& row) {
    return row.lane[Lane];
}

template <int Lane>
inline Row broadcast(const Row& row) {
    const float value = row.lane[Lane];
    return {{value, value, value, value}};
}

inline Row plus(const Row& a, const Row& b) {
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2],
             a.lane[3] + b.lane[3]}};
}

inline Row times(const Row& a, const Row& b) {
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2],
             a.lane[3] * b.lane[3]}};
}
#endif

// An elementary rotation as the product sees it: the axis and the sine and cosine of its angle,
// and for the shortcut the factors of the row's own lanes and of its plane lanes swapped:
// X (1, c, c, 1) and (0, -s, s, 0); Z (c, c, 1, 1) and (-s, s, 0, 0); Y (c, 1, c, 1) and
// (s, 0, -s, 0).
struct AxisTurn {
    MatrixRotationEulerID axis;
    float s, c;
    Row ownLaneFactors, swappedLaneFactors;
};

#if QUELLMOOR_MATH_SSE
// The swapped lanes' factors as DirectXMath forms -s: the row of sines times a row of signs, one
// product, which keeps a NaN's sign (the compilers keep a product by a row that is not all -1).
inline AxisTurn axisTurn(MatrixRotationEulerID axis, float s, float c) {
    switch (axis) {
        case EulerRotX:
            return {axis, s, c, makeRow(1, c, c, 1),
                    times(makeRow(0, s, s, 0), makeRow(1, -1, 1, 1))};
        case EulerRotZ:
            return {axis, s, c, makeRow(c, c, 1, 1),
                    times(makeRow(s, s, 0, 0), makeRow(-1, 1, 1, 1))};
        default:
            return {axis, s, c, makeRow(c, 1, c, 1),
                    times(makeRow(s, 0, s, 0), makeRow(1, 1, -1, 1))};
    }
}
#else
inline AxisTurn axisTurn(MatrixRotationEulerID axis, float s, float c) {
    const float minusS = minusSine(s);
    switch (axis) {
        case EulerRotX:
            return {axis, s, c, makeRow(1, c, c, 1), makeRow(0, minusS, s, 0)};
        case EulerRotZ:
            return {axis, s, c, makeRow(c, c, 1, 1), makeRow(minusS, s, 0, 0)};
        default:
            return {axis, s, c, makeRow(c, 1, c, 1), makeRow(s, 0, minusS, 0)};
    }
}
#endif

// The four rows of a right-hand factor.
struct Factor {
    Row r0, r1, r2, r3;
};

// The rotation matrix of turn, with the entries XMMatrixRotationX, Y or Z gives it.
inline Factor rotationFactor(const AxisTurn& turn) {
    const float s = turn.s, c = turn.c, minusS = minusSine(s);
    switch (turn.axis) {
        case EulerRotX:
            return {makeRow(1, 0, 0, 0), makeRow(0, c, s, 0), makeRow(0, minusS, c, 0),
                    makeRow(0, 0, 0, 1)};
        case EulerRotZ:
            return {makeRow(c, s, 0, 0), makeRow(minusS, c, 0, 0), makeRow(0, 0, 1, 0),
                    makeRow(0, 0, 0, 1)};
        default:
            return {makeRow(c, 0, minusS, 0), makeRow(0, 1, 0, 0), makeRow(s, 0, c, 0),
                    makeRow(0, 0, 0, 1)};
    }
}

// XMMatrixTranslation(x, y, z).
inline Factor translationFactor(float x, float y, float z) {
    return {makeRow(1, 0, 0, 0), makeRow(0, 1, 0, 0), makeRow(0, 0, 1, 0), makeRow(x, y, z, 1)};
}

// a * B, row a of XMMatrixMultiply(A, B), in its association.
inline Row times(const Row& a, const Factor& B) {
    const Row x = times(broadcast<0>(a), B.r0);
    const Row y = times(broadcast<1>(a), B.r1);
    const Row z = times(broadcast<2>(a), B.r2);
    const Row w = times(broadcast<3>(a), B.r3);
    return plus(plus(x, z), plus(y, w));
}

#if QUELLMOOR_MATH_SSE
// The row with its plane lanes swapped: X (x, z, y, w), Z (y, x, z, w), Y (z, y, x, w).
inline Row swappedPlane(Row a, MatrixRotationEulerID axis) {
    switch (axis) {
        case EulerRotX:
            return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 2, 0));
        case EulerRotZ:
            return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 2, 0, 1));
        default:
            return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 1, 2));
    }
}

// True when the shortcut cannot vouch for its bits: a non-finite element or a -0 result.
inline bool needsFullProduct(Row a, Row shortcut) {
    const __m128 difference = _mm_sub_ps(a, a);  // NaN exactly where a is not finite
    const __m128 nonFinite = _mm_cmpunord_ps(difference, difference);
    const __m128i negativeZero =
        _mm_cmpeq_epi32(_mm_castps_si128(shortcut), _mm_set1_epi32(static_cast<int>(0x80000000u)));
    return _mm_movemask_ps(_mm_or_ps(nonFinite, _mm_castsi128_ps(negativeZero))) != 0;
}

inline Row turned(Row a, const AxisTurn& turn) {
    const Row shortcut = plus(times(a, turn.ownLaneFactors),
                              times(swappedPlane(a, turn.axis), turn.swappedLaneFactors));
    if (needsFullProduct(a, shortcut)) return times(a, rotationFactor(turn));
    return shortcut;
}

// All four rows of a matrix, with one check for the lot: a matrix of finite values whose shortcut
// gives no -0 anywhere, or the full product.
inline void turnAll(Row (&rows)[4], const AxisTurn& turn) {
    Row shortcut[4];
    for (int r = 0; r < 4; ++r) {
        shortcut[r] = plus(times(rows[r], turn.ownLaneFactors),
                           times(swappedPlane(rows[r], turn.axis), turn.swappedLaneFactors));
    }
    const __m128 nanWhereNotFinite =
        _mm_add_ps(_mm_add_ps(_mm_sub_ps(rows[0], rows[0]), _mm_sub_ps(rows[1], rows[1])),
                   _mm_add_ps(_mm_sub_ps(rows[2], rows[2]), _mm_sub_ps(rows[3], rows[3])));
    const __m128i negativeZero = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i anyNegativeZero =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_castps_si128(shortcut[0]), negativeZero),
                                  _mm_cmpeq_epi32(_mm_castps_si128(shortcut[1]), negativeZero)),
                     _mm_or_si128(_mm_cmpeq_epi32(_mm_castps_si128(shortcut[2]), negativeZero),
                                  _mm_cmpeq_epi32(_mm_castps_si128(shortcut[3]), negativeZero)));
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(nanWhereNotFinite, nanWhereNotFinite),
                                  _mm_castsi128_ps(anyNegativeZero))) != 0) {
        const Factor R = rotationFactor(turn);
        for (Row& row : rows) row = times(row, R);
        return;
    }
    for (int r = 0; r < 4; ++r) rows[r] = shortcut[r];
}

// Each of x, y, z gains w times its offset; w gains a zero.
inline Row translated(Row a, float x, float y, float z) {
    const Row shortcut = plus(a, times(broadcast<3>(a), makeRow(x, y, z, 0)));
    if (needsFullProduct(a, shortcut)) return times(a, translationFactor(x, y, z));
    return shortcut;
}
#else
inline Row turned(const Row& a, const AxisTurn& turn) { return times(a, rotationFactor(turn)); }

inline void turnAll(Row (&rows)[4], const AxisTurn& turn) {
    const Factor R = rotationFactor(turn);
    for (Row& row : rows) row = times(row, R);
}

inline Row translated(const Row& a, float x, float y, float z) {
    return times(a, translationFactor(x, y, z));
}
#endif

// Row r of M34ToXMMATRIX(m), copied: column r of m, w = 0 (1 for the translation).
inline Row xmmatrixRowOf(const float (&m)[3][4], int r) {
    return makeRow(m[0][r], m[1][r], m[2][r], r == 3 ? 1.0f : 0.0f);
}

}  // namespace quellmoor::math
