// Yaw about Y, pitch about X and roll about Z, with a translation.
//
// The products are those of ((R_Z(roll) * R_X(pitch)) * R_Y(yaw)) * T(x, y, z), formed row by
// row (row_products.h); taking apart forms only the two rows that the arc tangents read.
#include <QuellmoorCommon/math/Transform.h>

#include <cmath>

#include "detail/axis_turns.h"
#include "detail/ordered_removals.h"
#include "detail/zxy_composition.h"

// The transform math's internal helpers, called by their own names.
using namespace quellmoor::math;

void YPRXYZToM34(const float& yaw, const float& pitch, const float& roll, const float& x,
                 const float& y, const float& z, float (&m)[3][4]) {
    // All three sines and cosines at once: lanes roll, pitch, yaw.
    const SinesCosines turns = sinesCosines(makeRow(roll, pitch, yaw, 0.0f));
    if (composeZXY(turns, x, y, z, m)) return;
    const float sr = laneOf<0>(turns.s), cr = laneOf<0>(turns.c);
    const AxisTurn pitchTurn = axisTurn(EulerRotX, laneOf<1>(turns.s), laneOf<1>(turns.c));
    const AxisTurn yawTurn = axisTurn(EulerRotY, laneOf<2>(turns.s), laneOf<2>(turns.c));
    // The rows of R_Z(roll) as XMMatrixRotationZ builds them.
    const Row rollRows[4] = {makeRow(cr, sr, 0, 0), makeRow(minusSine(sr), cr, 0, 0),
                             makeRow(0, 0, 1, 0), makeRow(0, 0, 0, 1)};
    for (int c = 0; c < 4; ++c) {
        const Row X = translated(turned(turned(rollRows[c], pitchTurn), yawTurn), x, y, z);
        m[0][c] = laneOf<0>(X);
        m[1][c] = laneOf<1>(X);
        m[2][c] = laneOf<2>(X);
    }
}

namespace {

// The angles of the order (Z, X, Y) as yaw, pitch and roll, and the translation, read before
// anything is written.
void storeTakenApart(const OrderedAngles& taken, float& yaw, float& pitch, float& roll, float& x,
                     float& y, float& z, const float (&m)[3][4]) {
    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    yaw = taken.angle[2];
    pitch = taken.angle[1];
    roll = taken.angle[0];
    x = tx;
    y = ty;
    z = tz;
}

// The Y, X and Z removals of UnRotateMatrix on the two rows they read: row 2 gives yaw and,
// without the yaw, pitch; row 0, without both, gives roll. Out of line: the call-free chain
// below comes here where it gives up, and keeps nothing for it.
[[gnu::noinline]] void takenApartFully(float& yaw, float& pitch, float& roll, float& x, float& y,
                                       float& z, const float (&m)[3][4]) {
    {  // On plain floats first, the chain of the order (Z, X, Y) with the C runtime's arc
       // tangents; a matrix the rows rule out goes on below.
        const OrderedAngles taken =
            removedInOrder<EulerRotZ, EulerRotX, EulerRotY, ArcTangents::calledOnly>(m);
        if (taken.floatPathHolds) {
            storeTakenApart(taken, yaw, pitch, roll, x, y, z, m);
            return;
        }
    }
    const Row row0 = xmmatrixRowOf(m, 0), row2 = xmmatrixRowOf(m, 2);
    float measuredYaw, measuredPitch;
    const AxisTurn yawRemoval = removalOf({row0, row2}, EulerRotY, measuredYaw);

    const Row withoutYaw0 = turned(row0, yawRemoval), withoutYaw2 = turned(row2, yawRemoval);
    const AxisTurn pitchRemoval = removalOf({withoutYaw0, withoutYaw2}, EulerRotX, measuredPitch);

    const Row withoutPitch0 = turned(withoutYaw0, pitchRemoval);
    const float measuredRoll = measure({withoutPitch0, withoutYaw2}, EulerRotZ).angle;

    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    yaw = measuredYaw;
    pitch = measuredPitch;
    roll = measuredRoll;
    x = tx;
    y = ty;
    z = tz;
}

}  // namespace

void M34ToYPRXYZ(float& yaw, float& pitch, float& roll, float& x, float& y, float& z,
                 const float (&m)[3][4]) {
    const OrderedAngles taken =
        removedInOrder<EulerRotZ, EulerRotX, EulerRotY, ArcTangents::inlinedOnly>(m);
    if (!taken.floatPathHolds) {
        takenApartFully(yaw, pitch, roll, x, y, z, m);
        return;
    }
    storeTakenApart(taken, yaw, pitch, roll, x, y, z, m);
}
