// XMScalarSinCos's minimax polynomials on an angle already folded into [-pi/2, pi/2]: degree 11
// for the sine, degree 10 for the cosine before its sign. Each operation is rounded on its own,
// in this order, so that every user gets XMScalarSinCos's bits.
#pragma once

namespace quellmoor::math {

inline float sinePolynomial(float y, float y2) {
    return (((((-2.3889859e-08f * y2 + 2.7525562e-06f) * y2 - 0.00019840874f) * y2 +
              0.0083333310f) *
                 y2 -
             0.16666667f) *
                y2 +
            1.0f) *
           y;
}

inline float cosinePolynomial(float y2) {
    return ((((-2.6051615e-07f * y2 + 2.4760495e-05f) * y2 - 0.0013888378f) * y2 + 0.041666638f) *
                y2 -
            0.5f) *
               y2 +
           1.0f;
}

}  // namespace quellmoor::math
