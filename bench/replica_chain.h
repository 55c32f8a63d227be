// The pieces of the single decompositions' hand-written floors: XMScalarSinCos's bits on an arc
// tangent's angle, and the chain of any order of three distinct axes.
#pragma once

#include <QuellmoorCommon/QuellmoorCommon.h>
#include <QuellmoorCommon/math/detail/arc_tangent.h>
#include <QuellmoorCommon/math/detail/sine_cosine_polynomials.h>

namespace quellmoor::bench {

struct FloorTurn {
    float s, c;
};

// XMScalarSinCos without its reduction, which an arc tangent's angle within [-pi, pi] does not
// need (it subtracts 2 pi * 0); the fold by selects, as the polynomials need it.
inline FloorTurn floorSineCosine(float angle) {
    const bool above = angle > 1.570796327f, below = angle < -1.570796327f;
    const bool folds = above || below;
    const float y = folds ? (above ? 3.141592654f : -3.141592654f) - angle : angle;
    const float y2 = y * y;
    return {quellmoor::math::sinePolynomial(y, y2),
            (folds ? -1.0f : 1.0f) * quellmoor::math::cosinePolynomial(y2)};
}

// Elements x, y, z of row 0 or row 2 of the XMMATRIX.
struct ChainRow {
    float x, y, z;
};

// The row times the rotation about Axis, with the shortcut's terms (a * 1 + a * 0 is a).
template <MatrixRotationEulerID Axis>
inline ChainRow turnedAbout(const ChainRow& a, const FloorTurn& t) {
    if constexpr (Axis == EulerRotX) return {a.x, a.y * t.c + a.z * -t.s, a.z * t.c + a.y * t.s};
    if constexpr (Axis == EulerRotZ) return {a.x * t.c + a.y * -t.s, a.y * t.c + a.x * t.s, a.z};
    return {a.x * t.c + a.z * t.s, a.y, a.z * t.c + a.x * -t.s};
}

struct ChainMeasurement {
    float angle, removal;
};

// The angle about Axis and the one that removes it: X reads row 2's (y, z), Z row 0's (y, x),
// Y row 2's (x, z).
template <MatrixRotationEulerID Axis>
inline ChainMeasurement measuredAbout(const ChainRow& r0, const ChainRow& r2) {
    using quellmoor::math::glibc236::arcTangent2;
    if constexpr (Axis == EulerRotX) {
        const float angle = arcTangent2(r2.y, r2.z);
        return {-angle, angle};
    }
    const float angle = Axis == EulerRotZ ? arcTangent2(r0.y, r0.x) : arcTangent2(r2.x, r2.z);
    return {angle, -angle};
}

struct OrderAngles {
    float angle[3];
};

// The chain of M34ToEulerXYZ with the order (First, Second, Third): Third measured and removed,
// then Second, then First measured. Both rows are turned; the compiler drops the terms that no
// later arc tangent reads.
template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
inline OrderAngles orderChain(const float (&m)[3][4]) {
    ChainRow r0 = {m[0][0], m[1][0], m[2][0]}, r2 = {m[0][2], m[1][2], m[2][2]};
    const ChainMeasurement third = measuredAbout<Third>(r0, r2);
    FloorTurn t = floorSineCosine(third.removal);
    r0 = turnedAbout<Third>(r0, t);
    r2 = turnedAbout<Third>(r2, t);
    const ChainMeasurement second = measuredAbout<Second>(r0, r2);
    t = floorSineCosine(second.removal);
    r0 = turnedAbout<Second>(r0, t);
    r2 = turnedAbout<Second>(r2, t);
    return {{measuredAbout<First>(r0, r2).angle, second.angle, third.angle}};
}

}  // namespace quellmoor::bench
