// The work of a host translation unit of the DirectXMath host tests, included by each after its
// own order of DirectXMath and the library's headers: internal to each, so each compiles it with
// what it included.
#pragma once

#include <cstring>

#include "host_rotation.h"

#if !defined(XM_CALLCONV)
#error "this host is meant to see the real DirectXMath"
#endif

namespace {

quellmoor::test::HostRotation rotateAboutY(const float (&M)[4][4], float angle) {
    const DirectX::XMMATRIX start(&M[0][0]);
    DirectX::XMMATRIX rotated = start;
    float libraryAngle = angle;
    RotateMatrix(rotated, EulerRotY, libraryAngle);
    const DirectX::XMMATRIX product =
        DirectX::XMMatrixMultiply(start, DirectX::XMMatrixRotationY(angle));

    quellmoor::test::HostRotation result;
    std::memcpy(result.library, &rotated, sizeof result.library);
    std::memcpy(result.host, &product, sizeof result.host);
    float m[3][4];
    XMMATRIXToM34(rotated, m);
    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    const float components[4] = {q.x, q.y, q.z, q.w};
    std::memcpy(result.quaternion, components, sizeof result.quaternion);
    return result;
}

}  // namespace
