// The transform-math part of qmtool demo.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <cstdio>
#include <ostream>

#include "commands.h"
#include "json_writer.h"
#include "math_printing.h"

namespace qmtool {
namespace {

// Builds the three rows as one string, because JsonObject::add takes a finished value. printMatrix
// would write a whole object to a stream instead.
std::string matrixJson(const float (&m)[3][4]) {
    std::string rows = "[";
    for (int r = 0; r < 3; ++r) {
        rows += (r ? ", " : "") + jsonArray({m[r][0], m[r][1], m[r][2], m[r][3]});
    }
    return rows + "]";
}

}  // namespace

// Composes one fixed matrix and runs each decomposition on it. With json given, the results are
// added to the caller's object and out is left untouched; with null, they are written to out as
// text.
void runMathDemo(std::ostream& out, JsonObject* json) {
    float angles[3] = {0.5f, 0.25f, -0.75f};
    // angles[i] turns about order[i]: 0.5 about Z, 0.25 about X, -0.75 about Y. The "ZXY" in the
    // JSON and the sentence in the text repeat these values by hand, as they do the translation,
    // so change them together.
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    float m[3][4];
    EulerXYZToM34(angles, 1.0f, 2.0f, 3.0f, m, order);

    float back[3] = {0.0f, 0.0f, 0.0f};
    float x, y, z;
    M34ToEulerXYZ(back, x, y, z, m, order);
    float yaw, pitch, roll, ypx, ypy, ypz;
    M34ToYPRXYZ(yaw, pitch, roll, ypx, ypy, ypz, m);
    // The same tolerance as the default of qmtool identify, so that command gives the same answer
    // for this matrix.
    const std::string removal = identifiedOrder(m, 1e-6f);
    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);

    if (json != nullptr) {
        json->add("order", jsonString("ZXY"))
            .add("angles", jsonArray({angles[0], angles[1], angles[2]}))
            .add("translation", jsonArray({1.0f, 2.0f, 3.0f}))
            .add("matrix", matrixJson(m))
            .add("taken_apart", JsonObject()
                                    .add("angles", jsonArray({back[0], back[1], back[2]}))
                                    .add("translation", jsonArray({x, y, z}))
                                    .str())
            .add("yaw_pitch_roll", jsonArray({yaw, pitch, roll}))
            .add("removal_sequence", jsonString(removal))
            .add("quaternion", JsonObject()
                                   .add("x", jsonNumber(q.x))
                                   .add("y", jsonNumber(q.y))
                                   .add("z", jsonNumber(q.z))
                                   .add("w", jsonNumber(q.w))
                                   .str());
        return;
    }
    out << "== Transform math ==\n";
    out << "Roll 0.5 about Z, then 0.25 about X, then -0.75 about Y, then move by (1, 2, 3):\n";
    printMatrix(out, m, false);
    out << "Taken apart again with the same order:\n";
    printTriple(out, "  angles", back[0], back[1], back[2]);
    printTriple(out, "  translation", x, y, z);
    out << "The same matrix as yaw, pitch, roll (the order Z, X, Y):\n";
    printTriple(out, "  yaw pitch roll", yaw, pitch, roll);
    out << "IdentifyM34 finds the removal sequence " << removal
        << " (X, then Y, then Z takes any rotation apart)\n";
    // With components from -1 to 1 each number takes at most 9 characters, such as -0.123456, and
    // the line at most 75, which fits. snprintf would cut a longer one short.
    char line[96];
    std::snprintf(line, sizeof line, "Its quaternion (x, y, z, w): (%.6f, %.6f, %.6f, %.6f)\n\n",
                  withoutNegativeZero(q.x), withoutNegativeZero(q.y), withoutNegativeZero(q.z),
                  withoutNegativeZero(q.w));
    out << line;
}

}  // namespace qmtool
