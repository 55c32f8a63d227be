// The removals of the single decompositions on plain floats: the shortcut products of
// row_products.h on the three elements of rows 0 and 2 that the measurements read, with nothing
// between one arc tangent and the next but the sine, the cosine and a product and a sum.
//
// Where the rows rule it out, the caller takes the matrix apart on whole rows instead: a row
// with a non-finite or huge value (the full product makes all of a non-finite row NaN) or an arc
// tangent of a zero. The rows' other departure, a shortcut result of -0 where the full product
// gives +0, changes only the sign of a zero: a zero stays a zero through the products and
// vanishes from a sum with a non-zero term, so it reaches a result only as an arc tangent's
// input, which is ruled out.
//
// The checks cost nothing where they run beside the sine and cosine that follow an arc tangent;
// before the first one or after the last they would lengthen every call. So the callers check
// the matrix and the first inputs after the first arc tangent, each later input on its way to
// its own, and only the last inputs after the last.
#pragma once

#include <cmath>

#include "arc_tangent.h"
#include "arc_tangent_probes.h"
#include "axis_ids.h"
#include "sine_cosine.h"

namespace quellmoor::math {

// Elements x, y, z of a row of the XMMATRIX; its w is +0 and stays +0.
struct ScalarRow {
    float x, y, z;
};

inline ScalarRow row0Of(const float (&m)[3][4]) { return {m[0][0], m[1][0], m[2][0]}; }
inline ScalarRow row2Of(const float (&m)[3][4]) { return {m[0][2], m[1][2], m[2][2]}; }

// Whether every element of rows 0 and 2 is finite and below 2^64 in magnitude. Sines and cosines
// are at most 1, so no removal's product or sum on such rows overflows: every element stays
// finite through the removals, and the rows need no check on the way.
inline bool bounded(const float (&m)[3][4]) {
    constexpr float kLimit = 0x1p64f;
#if QUELLMOOR_MATH_SSE
    // Each row of m at once, its columns 0 and 2 kept: a quarter of the instructions of six
    // scalar tests, on a path that runs beside the first sine and cosine.
    const __m128 magnitudeOnly = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 limit = _mm_set1_ps(kLimit);
    __m128 within = _mm_set1_ps(0.0f);
    within = _mm_cmpeq_ps(within, within);  // all lanes true
    for (int row = 0; row < 3; ++row) {
        const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(m[row]), magnitudeOnly);
        within = _mm_and_ps(within, _mm_cmplt_ps(magnitude, limit));  // false for a NaN too
    }
    constexpr int kColumns0And2 = 0b0101;
    return (_mm_movemask_ps(within) & kColumns0And2) == kColumns0And2;
#else
    bool within = true;  // without branches: the matrix is almost always within
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column <= 2; column += 2) {
            const float magnitude = std::fabs(m[row][column]);
            within = within & (magnitude < kLimit);  // a NaN fails the comparison too
        }
    }
    return within;
#endif
}

// a * R(axis) with the shortcut's terms: X (x, y c - z s, z c + y s), Z (x c - y s, y c + x s, z),
// Y (x c + z s, y, z c - x s). The full product's kept element, a*1 + a*0, is a itself for a
// finite a, zeros included.
inline void turnRow(ScalarRow& a, MatrixRotationEulerID axis, float s, float c) {
    const float minusS = -s;
    switch (axis) {
        case EulerRotX:
            a = {a.x, a.y * c + a.z * minusS, a.z * c + a.y * s};
            break;
        case EulerRotZ:
            a = {a.x * c + a.y * minusS, a.y * c + a.x * s, a.z};
            break;
        default:
            a = {a.x * c + a.z * s, a.y, a.z * c + a.x * minusS};
            break;
    }
}

// What the arc tangent of the angle about axis reads: X row 2's (y, z), Z row 0's (y, x) and
// Y row 2's (x, z).
struct ArcTangentInputs {
    float y, x;
};

inline ArcTangentInputs inputsAbout(const ScalarRow& r0, const ScalarRow& r2,
                                    MatrixRotationEulerID axis) {
    if (axis == EulerRotX) return {r2.y, r2.z};
    if (axis == EulerRotZ) return {r0.y, r0.x};
    return {r2.x, r2.z};
}

// v != 0 on the bits, true for NaNs as the comparison is: a bit beside the sign is set. Fewer
// instructions than the comparison, whose unordered case takes a flag of its own.
inline bool nonZero(const ArcTangentInputs& in) {
    return ((glibc236::bitsOf(in.y) << 1) != 0) & ((glibc236::bitsOf(in.x) << 1) != 0);
}

// Has the compiler work out the flag at this point: left alone, it sinks every check past the
// arc tangents to the one test at the end, the place where they cost the most.
inline void evaluateNow(bool& flag) {
#if defined(__GNUC__)
    asm volatile("" : "+r"(flag));
#else
    (void)flag;
#endif
}

// The angle the single call measures about axis and the angle of the rotation that removes it.
struct ScalarMeasurement {
    float angle, removal;
};

// The C runtime's atan2f; where the probes prove the replica its equal, the replica inlined,
// which saves the call and lets the chain's work around it overlap.
// The replica whole, out of line, for an x of exactly 1: there glibc's atan2f is atanf(y), a
// second body that every inlined arc tangent would otherwise carry.
[[gnu::noinline]] inline float replicaArcTangentOutOfLine(float y, float x) {
    return glibc236::arcTangent2(y, x);
}

inline float runtimeArcTangent(float y, float x) {
    if (kRuntimeArcTangentIsReplicated) {
        if (glibc236::bitsOf(x) == 0x3f800000u) return replicaArcTangentOutOfLine(y, x);
        return glibc236::arcTangent2(y, x);
    }
    return std::atan2(y, x);
}

inline ScalarMeasurement measurementOf(float angle, MatrixRotationEulerID axis) {
    if (axis == EulerRotX) return {-angle, angle};
    return {angle, -angle};
}

inline ScalarMeasurement measured(const ArcTangentInputs& in, MatrixRotationEulerID axis) {
    return measurementOf(runtimeArcTangent(in.y, in.x), axis);
}

// How a chain of known axes takes its arc tangents: as runtimeArcTangent does; the replica
// inlined and no call at all, where the probes prove it the C runtime's equal and no x is
// exactly 1 (it gives up elsewhere); or each a call of the C runtime's, for every matrix.
// Without a call in it a chain keeps nothing on the stack across one; with calls only it is
// small, for the matrices that the second gives up on.
enum class ArcTangents { runtime, inlinedOnly, calledOnly };

// The measurement with its arc tangent taken Way; false, `taken` unset, where that gives up.
template <ArcTangents Way>
inline bool measuredBy(const ArcTangentInputs& in, MatrixRotationEulerID axis,
                       ScalarMeasurement& taken) {
    if constexpr (Way == ArcTangents::inlinedOnly) {
        if (glibc236::bitsOf(in.x) == 0x3f800000u) return false;
        taken = measurementOf(glibc236::arcTangent2<false>(in.y, in.x), axis);
    } else if constexpr (Way == ArcTangents::calledOnly) {
        taken = measurementOf(std::atan2(in.y, in.x), axis);
    } else {
        taken = measured(in, axis);
    }
    return true;
}

}  // namespace quellmoor::math
