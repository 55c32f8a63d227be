// The quaternion of an M34's linear part worked out apart from the library, two ways: the
// documented diagonal sums with their signs read from Shepperd's relations, bit for bit; and the
// rotation's own quaternion by Shepperd's method in double precision, for what the bits mean.
#pragma once

#include <QuellmoorCommon/QuellmoorCommon.h>

namespace quaternion_reference {

// The bits M34ToQuaternion documents for any nine floats of the linear part.
DirectX::XMFLOAT4 fromDiagonalSums(const float (&m)[3][4]);

struct Quaternion {
    double x, y, z, w;
};

// The unit quaternion of a proper rotation, from the largest of its four components (Shepperd's
// method, stable at half turns); w >= 0, and where w is 0 the largest component is positive.
Quaternion ofRotation(const float (&m)[3][4]);

}  // namespace quaternion_reference
