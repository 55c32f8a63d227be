// The work of a host translation unit beside MinGW-w64's own directxmath.h, which has the XMFLOAT
// types and no XMVECTOR or XMMATRIX; internal to each unit that includes it.
#pragma once

#include <cstring>

#include "host_partial_directxmath.h"

#if !defined(DIRECTX_MATH_VERSION) || defined(XM_CALLCONV)
#error "this host is meant to see MinGW-w64's partial directxmath.h"
#endif

namespace {

quellmoor::test::PartialHostResult convert(const float (&m)[3][4]) {
    quellmoor::test::PartialHostResult result;
    DirectX::XMMATRIX turn = DirectX::XMMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    float angle = 1.0f;
    RotateMatrix(turn, EulerRotY, angle);
    float turned[3][4];
    XMMATRIXToM34(turn, turned);
    const DirectX::XMFLOAT4 q = M34ToQuaternion(turned);  // the type of MinGW-w64's header
    const DirectX::XMFLOAT4X4 unused{};                   // so is this one
    (void)unused;
    const float components[4] = {q.x, q.y, q.z, q.w};
    std::memcpy(result.quaternion, components, sizeof result.quaternion);
    XMMATRIXToM34(M34ToXMMATRIX(m), result.roundTrip);
    return result;
}

}  // namespace
