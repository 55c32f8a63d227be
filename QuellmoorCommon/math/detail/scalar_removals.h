// The removals of the single decompositions on plain floats: the shortcut products of
// row_products.h on the three elements of rows 0 and 2 that the measurements read, with nothing
// between one arc tangent and the next but the sine, the cosine and a product and a sum.
//
// Where the rows rule it out, the caller takes the matrix apart on whole rows instead: a row
// with a non-finite value (the full product makes all of it NaN) or an arc tangent of a zero.
// The rows' other departure, a shortcut result of -0 where the full product gives +0, changes
// only the sign of a zero: a zero stays a zero through the products and vanishes from a sum with
// a non-zero term, so it reaches a result only as an arc tangent's input, which is ruled out.
#pragma once

#include <cmath>

#include "axis_ids.h"

namespace quellmoor::math {

// Elements x, y, z of a row of the XMMATRIX; its w is +0 and stays +0.
struct ScalarRow {
    float x, y, z;
};

// a * R(axis) with the shortcut's terms: X (x, y c - z s, z c + y s), Z (x c - y s, y c + x s, z),
// Y (x c + z s, y, z c - x s), the kept element as a*1 + a*0. False for a row that is not
// finite.
inline bool turnRow(ScalarRow& a, MatrixRotationEulerID axis, float s, float c) {
    const bool finite = (a.x - a.x) + (a.y - a.y) + (a.z - a.z) == 0.0f;
    const float minusS = -s;
    switch (axis) {
        case EulerRotX:
            a = {a.x * 1.0f + a.x * 0.0f, a.y * c + a.z * minusS, a.z * c + a.y * s};
            break;
        case EulerRotZ:
            a = {a.x * c + a.y * minusS, a.y * c + a.x * s, a.z * 1.0f + a.z * 0.0f};
            break;
        default:
            a = {a.x * c + a.z * s, a.y * 1.0f + a.y * 0.0f, a.z * c + a.x * minusS};
            break;
    }
    return finite;
}

// The angle the single call measures about axis and the angle of the rotation that removes it;
// sure is cleared when an input is zero.
struct ScalarMeasurement {
    float angle, removal;
};

inline ScalarMeasurement measureRows(const ScalarRow& r0, const ScalarRow& r2,
                                     MatrixRotationEulerID axis, bool& sure) {
    const float y = axis == EulerRotX ? r2.y : axis == EulerRotZ ? r0.y : r2.x;
    const float x = axis == EulerRotZ ? r0.x : r2.z;
    sure = (y != 0.0f) & (x != 0.0f) & sure;
    const float measured = std::atan2(y, x);
    if (axis == EulerRotX) return {-measured, measured};
    return {measured, -measured};
}

// The removal's sine and cosine, from XMScalarSinCos itself as removalOf takes them.
struct ScalarTurn {
    float s, c;
};

inline ScalarTurn scalarTurnOf(float removal) {
    ScalarTurn t;
    DirectX::XMScalarSinCos(&t.s, &t.c, removal);
    return t;
}

}  // namespace quellmoor::math
