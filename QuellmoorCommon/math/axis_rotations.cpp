// Applying, measuring and removing one elementary rotation about a coordinate axis.
#include <QuellmoorCommon/math/Transform.h>

#include <cmath>

#include "axis_rotation.h"
#include "matrix_elements.h"

namespace {

DirectX::XMMATRIX rotationAbout(MatrixRotationEulerID id, float angle) {
    switch (id) {
        case EulerRotX:
            return DirectX::XMMatrixRotationX(angle);
        case EulerRotZ:
            return DirectX::XMMatrixRotationZ(angle);
        default:
            return DirectX::XMMatrixRotationY(angle);
    }
}

}  // namespace

void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!quellmoor::math::namesAxis(id)) return;
    M = DirectX::XMMatrixMultiply(M, rotationAbout(id, angle));
}

void UnRotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!quellmoor::math::namesAxis(id)) return;
    const quellmoor::math::MatrixElements X = quellmoor::math::elementsOf(M);
    float removal;  // the angle of the rotation that takes the measured one out
    switch (id) {
        case EulerRotX:
            removal = std::atan2(X.e[2][1], X.e[2][2]);
            angle = -removal;
            break;
        case EulerRotZ:
            angle = std::atan2(X.e[0][1], X.e[0][0]);
            removal = -angle;
            break;
        default:
            angle = std::atan2(X.e[2][0], X.e[2][2]);
            removal = -angle;
            break;
    }
    M = DirectX::XMMatrixMultiply(M, rotationAbout(id, removal));
}
