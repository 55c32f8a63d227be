// What the host translation units of the DirectXMath host tests hand back, in plain floats, so
// the test itself includes neither DirectXMath nor the library.
#pragma once

namespace quellmoor::test {

struct HostRotation {
    float library[4][4];  // RotateMatrix(M, EulerRotY, angle)
    float host[4][4];     // the host's own XMMatrixMultiply(M, XMMatrixRotationY(angle))
    float quaternion[4];  // M34ToQuaternion of the rotated matrix's M34, x y z w
};

// The same work, in a translation unit that includes DirectXMath before the library's headers.
HostRotation rotateWhereDirectXMathComesFirst(const float (&M)[4][4], float angle);

// And in one that includes the library's headers first.
HostRotation rotateWhereTheLibraryComesFirst(const float (&M)[4][4], float angle);

}  // namespace quellmoor::test
