// Building, measuring and applying elementary rotations row by row, for the operations that
// chain them.
#pragma once

#include <cmath>

#include "row_products.h"
#include "sine_cosine.h"

namespace quellmoor::math {

inline AxisTurn turnAbout(MatrixRotationEulerID axis, float angle) {
    float s, c;
    sineCosine(angle, s, c);
    return axisTurn(axis, s, c);
}

// The two rows that UnRotateMatrix measures: row 0 for Z, row 2 for X and Y.
struct MeasuredRows {
    Row r0, r2;
};

// The angle UnRotateMatrix measures in the rows for axis, and the angle of the rotation that
// removes it (for X the arc tangent is the removal and the measured angle its negation).
struct Measurement {
    float angle, removal;
};

inline Measurement measure(const MeasuredRows& rows, MatrixRotationEulerID axis) {
    switch (axis) {
        case EulerRotX: {
            const float removal = std::atan2(laneOf<1>(rows.r2), laneOf<2>(rows.r2));
            return {-removal, removal};
        }
        case EulerRotZ: {
            const float angle = std::atan2(laneOf<1>(rows.r0), laneOf<0>(rows.r0));
            return {angle, -angle};
        }
        default: {
            const float angle = std::atan2(laneOf<0>(rows.r2), laneOf<2>(rows.r2));
            return {angle, -angle};
        }
    }
}

// Measures, writes the angle, and returns the rotation that removes it, with the sine and cosine
// of a measured angle (scalarTurnOf): known only when the arc tangent returns, they are on the
// chain to the next measurement.
inline AxisTurn removalOf(const MeasuredRows& rows, MatrixRotationEulerID axis, float& angle) {
    const Measurement measured = measure(rows, axis);
    angle = measured.angle;
    const ScalarTurn turn = scalarTurnOf(measured.removal);
    return axisTurn(axis, turn.s, turn.c);
}

}  // namespace quellmoor::math
