// The single decompositions' removals on plain floats (scalar_removals.h) for one order of three
// distinct axes known to the compiler: no step, axis or row is chosen at run time, and the terms
// that no later arc tangent reads are never formed.
#pragma once

#include <QuellmoorCommon/math/Transform.h>

#include "scalar_removals.h"
#include "sine_cosine.h"

namespace quellmoor::math {

// angle[i] is the angle about order[i]; floatPathHolds is false where the rows rule the floats
// out, and the angles are then not the single call's.
struct OrderedAngles {
    float angle[3];
    bool floatPathHolds;
};

// In each file that includes it a function of that file's own: the compiler inlines a function
// called once there, whatever its size, so each single call's chain stays one piece of code.
namespace {

// Third measured and removed, then Second, then First measured, as UnRotateMatrix would on the
// full products, the arc tangents taken Way. The checks run beside the sine and cosine that
// follow each arc tangent. A chain that gives up says so as rows that rule the floats out do.
template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third,
          ArcTangents Way>
inline OrderedAngles removedInOrder(const float (&m)[3][4]) {
    static_assert(First != Second && Second != Third && First != Third, "three distinct axes");
    constexpr OrderedAngles kGivenUp = {{0.0f, 0.0f, 0.0f}, false};
    if (Way == ArcTangents::inlinedOnly && !kRuntimeArcTangentIsReplicated) return kGivenUp;
    ScalarMeasurement third, second, first;
    if (!measuredBy<Way>(inputsAbout(row0Of(m), row2Of(m), Third), Third, third)) return kGivenUp;
    // The rows are read, and checked, after the first arc tangent.
    ScalarRow r0 = row0Of(m), r2 = row2Of(m);
    bool floatPathHolds = bounded(m);  // and, below, no zero arc tangent input
    floatPathHolds = nonZero(inputsAbout(r0, r2, Third)) & floatPathHolds;
    evaluateNow(floatPathHolds);
    const ScalarTurn thirdTurn = scalarTurnOf(third.removal);
    turnRow(r0, Third, thirdTurn.s, thirdTurn.c);
    turnRow(r2, Third, thirdTurn.s, thirdTurn.c);
    const ArcTangentInputs secondInputs = inputsAbout(r0, r2, Second);
    floatPathHolds = nonZero(secondInputs) & floatPathHolds;
    evaluateNow(floatPathHolds);
    if (!measuredBy<Way>(secondInputs, Second, second)) return kGivenUp;
    const ScalarTurn secondTurn = scalarTurnOf(second.removal);
    // Z reads row 0, X and Y row 2: only First's row is turned.
    turnRow(First == EulerRotZ ? r0 : r2, Second, secondTurn.s, secondTurn.c);
    const ArcTangentInputs firstInputs = inputsAbout(r0, r2, First);
    floatPathHolds = nonZero(firstInputs) & floatPathHolds;
    evaluateNow(floatPathHolds);
    if (!measuredBy<Way>(firstInputs, First, first)) return kGivenUp;
    return {{first.angle, second.angle, third.angle}, floatPathHolds};
}

}  // namespace

}  // namespace quellmoor::math
