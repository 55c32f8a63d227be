// Yaw about Y, pitch about X and roll about Z, with a translation.
#include <QuellmoorCommon/math/Transform.h>

#include <cmath>

#include "matrix_elements.h"

void YPRXYZToM34(const float& yaw, const float& pitch, const float& roll, const float& x,
                 const float& y, const float& z, float (&m)[3][4]) {
    using namespace DirectX;
    const XMMATRIX rollPitch = XMMatrixMultiply(XMMatrixRotationZ(roll), XMMatrixRotationX(pitch));
    const XMMATRIX rotation = XMMatrixMultiply(rollPitch, XMMatrixRotationY(yaw));
    XMMATRIXToM34(XMMatrixMultiply(rotation, XMMatrixTranslation(x, y, z)), m);
}

void M34ToYPRXYZ(float& yaw, float& pitch, float& roll, float& x, float& y, float& z,
                 const float (&m)[3][4]) {
    using namespace DirectX;
    using quellmoor::math::elementsOf;
    const XMMATRIX X = M34ToXMMATRIX(m);
    const float measuredYaw = std::atan2(m[0][2], m[2][2]);

    const XMMATRIX withoutYaw = XMMatrixMultiply(X, XMMatrixRotationY(-measuredYaw));
    const quellmoor::math::MatrixElements b = elementsOf(withoutYaw);
    const float pitchRemoval = std::atan2(b.e[2][1], b.e[2][2]);

    const XMMATRIX withoutPitch = XMMatrixMultiply(withoutYaw, XMMatrixRotationX(pitchRemoval));
    const quellmoor::math::MatrixElements h = elementsOf(withoutPitch);
    const float measuredRoll = std::atan2(h.e[0][1], h.e[0][0]);

    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    yaw = measuredYaw;
    pitch = -pitchRemoval;
    roll = measuredRoll;
    x = tx;
    y = ty;
    z = tz;
}
