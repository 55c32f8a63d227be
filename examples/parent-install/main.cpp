// A parent project's installed program: it runs from the install prefix with the library shipped
// beside it.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <cstdio>

int main() {
    float m[3][4];
    YPRXYZToM34(0.3f, 0.2f, -0.5f, 1.0f, 2.0f, 3.0f, m);
    float yaw, pitch, roll, x, y, z;
    M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    std::printf("QuellmoorCommon %s from the parent's prefix: yaw %.4f pitch %.4f roll %.4f\n",
                QUELLMOOR_VERSION_STRING, yaw, pitch, roll);
    return 0;
}
