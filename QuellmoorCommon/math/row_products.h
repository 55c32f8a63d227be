// One row of an XMMATRIX times an elementary rotation or a translation, formed exactly as
// XMMatrixMultiply forms that row: (a.x*B.r[0] + a.z*B.r[2]) + (a.y*B.r[1] + a.w*B.r[3]),
// every term included. Row i of a product depends on row i of the left factor only, so an
// operation that reads a few rows of a chain of products forms just those rows, and gets the
// bits of the full product without its other rows.
//
// Every term stays: most entries of B are 0 or 1, but x*0 is -0 for negative x and NaN for an
// infinite one, and a sum of zeros is -0 only when every term is; dropping terms would need a
// fix-up per element that costs more than the four-wide products it saves.
#pragma once

#include <QuellmoorCommon/math/Transform.h>

#if !defined(QUELLMOOR_SCALAR_MATH) && (defined(__SSE2__) || defined(_M_X64))
#define QUELLMOOR_ROWS_SSE 1
#include <emmintrin.h>
#else
#define QUELLMOOR_ROWS_SSE 0
#endif

namespace quellmoor::math {

// Four lanes x, y, z, w: in registers where the build has SSE, so rows never pass through memory.
#if QUELLMOOR_ROWS_SSE
using Row = __m128;

inline Row rowOf(float x, float y, float z, float w) { return _mm_set_ps(w, z, y, x); }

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

inline Row rowOf(float x, float y, float z, float w) { return {{x, y, z, w}}; }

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

// An elementary rotation as the product sees it: the axis and the sine and cosine of its angle.
struct AxisTurn {
    MatrixRotationEulerID axis;
    float s, c;
};

// The four rows of a right-hand factor.
struct Factor {
    Row r0, r1, r2, r3;
};

// The rotation matrix of turn, with the entries XMMatrixRotationX, Y or Z gives it.
inline Factor rotationFactor(const AxisTurn& turn) {
    const float s = turn.s, c = turn.c;
    switch (turn.axis) {
        case EulerRotX:
            return {rowOf(1, 0, 0, 0), rowOf(0, c, s, 0), rowOf(0, -s, c, 0), rowOf(0, 0, 0, 1)};
        case EulerRotZ:
            return {rowOf(c, s, 0, 0), rowOf(-s, c, 0, 0), rowOf(0, 0, 1, 0), rowOf(0, 0, 0, 1)};
        default:
            return {rowOf(c, 0, -s, 0), rowOf(0, 1, 0, 0), rowOf(s, 0, c, 0), rowOf(0, 0, 0, 1)};
    }
}

// XMMatrixTranslation(x, y, z).
inline Factor translationFactor(float x, float y, float z) {
    return {rowOf(1, 0, 0, 0), rowOf(0, 1, 0, 0), rowOf(0, 0, 1, 0), rowOf(x, y, z, 1)};
}

// a * B, row a of XMMatrixMultiply(A, B), in its association.
inline Row times(const Row& a, const Factor& B) {
    const Row x = times(broadcast<0>(a), B.r0);
    const Row y = times(broadcast<1>(a), B.r1);
    const Row z = times(broadcast<2>(a), B.r2);
    const Row w = times(broadcast<3>(a), B.r3);
    return plus(plus(x, z), plus(y, w));
}

// Row r of M34ToXMMATRIX(m), copied: column r of m, w = 0 (1 for the translation).
inline Row rowOf(const float (&m)[3][4], int r) {
    return rowOf(m[0][r], m[1][r], m[2][r], r == 3 ? 1.0f : 0.0f);
}

}  // namespace quellmoor::math
