// Three-rotation sequences about caller-chosen axes: composing, taking apart, identifying.
#include <QuellmoorCommon/math/Transform.h>

#include <cmath>

#include "matrix_elements.h"

namespace {

// The 24 ordered triples of distinct values 0..3, in lexicographic order; 3 removes nothing.
struct RemovalSequence {
    MatrixRotationEulerID axes[3];
};

constexpr RemovalSequence kIdentifyCandidates[24] = {
    {{EulerRotX, EulerRotZ, EulerRotY}},    {{EulerRotX, EulerRotZ, EulerRotNone}},
    {{EulerRotX, EulerRotY, EulerRotZ}},    {{EulerRotX, EulerRotY, EulerRotNone}},
    {{EulerRotX, EulerRotNone, EulerRotZ}}, {{EulerRotX, EulerRotNone, EulerRotY}},
    {{EulerRotZ, EulerRotX, EulerRotY}},    {{EulerRotZ, EulerRotX, EulerRotNone}},
    {{EulerRotZ, EulerRotY, EulerRotX}},    {{EulerRotZ, EulerRotY, EulerRotNone}},
    {{EulerRotZ, EulerRotNone, EulerRotX}}, {{EulerRotZ, EulerRotNone, EulerRotY}},
    {{EulerRotY, EulerRotX, EulerRotZ}},    {{EulerRotY, EulerRotX, EulerRotNone}},
    {{EulerRotY, EulerRotZ, EulerRotX}},    {{EulerRotY, EulerRotZ, EulerRotNone}},
    {{EulerRotY, EulerRotNone, EulerRotX}}, {{EulerRotY, EulerRotNone, EulerRotZ}},
    {{EulerRotNone, EulerRotX, EulerRotZ}}, {{EulerRotNone, EulerRotX, EulerRotY}},
    {{EulerRotNone, EulerRotZ, EulerRotX}}, {{EulerRotNone, EulerRotZ, EulerRotY}},
    {{EulerRotNone, EulerRotY, EulerRotX}}, {{EulerRotNone, EulerRotY, EulerRotZ}},
};

// Single-precision tests that fail when either side is NaN.
bool diagonalWithin(const quellmoor::math::MatrixElements& X, float tolerance) {
    return tolerance >= std::fabs(1.0f - X.e[0][0]) && tolerance >= std::fabs(1.0f - X.e[1][1]) &&
           tolerance >= std::fabs(1.0f - X.e[2][2]);
}

}  // namespace

void EulerXYZToM34(float (&angles)[3], const float& x, const float& y, const float& z,
                   float (&m)[3][4], MatrixRotationEulerID (&order)[3]) {
    DirectX::XMMATRIX X = DirectX::XMMatrixIdentity();
    for (int i = 0; i < 3; ++i) RotateMatrix(X, order[i], angles[i]);
    X = DirectX::XMMatrixMultiply(X, DirectX::XMMatrixTranslation(x, y, z));
    XMMATRIXToM34(X, m);
}

void M34ToEulerXYZ(float (&angles)[3], float& x, float& y, float& z, const float (&m)[3][4],
                   MatrixRotationEulerID (&order)[3]) {
    DirectX::XMMATRIX X = M34ToXMMATRIX(m);
    for (int i = 2; i >= 0; --i) UnRotateMatrix(X, order[i], angles[i]);
    x = m[0][3];
    y = m[1][3];
    z = m[2][3];
}

void IdentifyM34(const float (&m)[3][4], MatrixRotationEulerID (&order)[3],
                 MatrixRotationAxisID (&)[3], float tolerance) {
    for (const RemovalSequence& candidate : kIdentifyCandidates) {
        DirectX::XMMATRIX X = M34ToXMMATRIX(m);
        float discarded[3];
        for (int i = 0; i < 3; ++i) UnRotateMatrix(X, candidate.axes[i], discarded[i]);
        if (diagonalWithin(quellmoor::math::elementsOf(X), tolerance)) {
            for (int i = 0; i < 3; ++i) order[i] = candidate.axes[i];
            return;
        }
    }
}
