// The transform math in its plain form, every step a full XMMatrixMultiply, the conversions read
// from the layout's table: the yardstick that the library's shortcuts must match bit for bit. Kept
// apart from the library, so a change to the library cannot move its own reference.
#pragma once

#include <QuellmoorCommon/QuellmoorCommon.h>
#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>

namespace full_product {

// DirectXMath's rotation matrix about the axis that id names (Y for any value that names none).
DirectX::XMMATRIX rotationAbout(MatrixRotationEulerID id, float angle);

DirectX::XMMATRIX M34ToXMMATRIX(const float (&m)[3][4]);
void XMMATRIXToM34(const DirectX::XMMATRIX& X, float (&m)[3][4]);
void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle);
void UnRotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle);
void EulerXYZToM34(float (&angles)[3], const float& x, const float& y, const float& z,
                   float (&m)[3][4], MatrixRotationEulerID (&order)[3]);
void M34ToEulerXYZ(float (&angles)[3], float& x, float& y, float& z, const float (&m)[3][4],
                   MatrixRotationEulerID (&order)[3]);
void IdentifyM34(const float (&m)[3][4], MatrixRotationEulerID (&order)[3],
                 MatrixRotationAxisID (&axes)[3], float tolerance);
void YPRXYZToM34(const float& yaw, const float& pitch, const float& roll, const float& x,
                 const float& y, const float& z, float (&m)[3][4]);
void M34ToYPRXYZ(float& yaw, float& pitch, float& roll, float& x, float& y, float& z,
                 const float (&m)[3][4]);

}  // namespace full_product
