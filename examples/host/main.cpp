// Composes a transform, takes it apart again and prints both.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <cstdio>

int main() {
    float m[3][4];
    YPRXYZToM34(0.3f, 0.2f, -0.5f, 1.0f, 2.0f, 3.0f, m);

    float yaw, pitch, roll, x, y, z;
    M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    std::printf("yaw %.4f pitch %.4f roll %.4f translation (%g, %g, %g)\n", yaw, pitch, roll, x, y,
                z);

    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    std::printf("quaternion (%.4f, %.4f, %.4f, %.4f)\n", q.x, q.y, q.z, q.w);
    return 0;
}
