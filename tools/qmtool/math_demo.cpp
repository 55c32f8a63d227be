// The transform-math part of qmtool demo.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <cstdio>
#include <ostream>

#include "commands.h"
#include "math_printing.h"

namespace qmtool {

void runMathDemo(std::ostream& out) {
    out << "== Transform math ==\n";
    float angles[3] = {0.5f, 0.25f, -0.75f};
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    float m[3][4];
    EulerXYZToM34(angles, 1.0f, 2.0f, 3.0f, m, order);
    out << "Roll 0.5 about Z, then 0.25 about X, then -0.75 about Y, then move by (1, 2, 3):\n";
    printMatrix(out, m, false);

    float back[3] = {0.0f, 0.0f, 0.0f};
    float x, y, z;
    M34ToEulerXYZ(back, x, y, z, m, order);
    out << "Taken apart again with the same order:\n";
    printTriple(out, "  angles", back[0], back[1], back[2]);
    printTriple(out, "  translation", x, y, z);

    float yaw, pitch, roll;
    M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    out << "The same matrix as yaw, pitch, roll (the order Z, X, Y):\n";
    printTriple(out, "  yaw pitch roll", yaw, pitch, roll);

    out << "IdentifyM34 finds the removal sequence " << identifiedOrder(m, 1e-6f)
        << " (X, then Y, then Z takes any rotation apart)\n";

    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    char line[96];
    std::snprintf(line, sizeof line, "Its quaternion (x, y, z, w): (%.6f, %.6f, %.6f, %.6f)\n\n",
                  q.x, q.y, q.z, q.w);
    out << line;
}

}  // namespace qmtool
