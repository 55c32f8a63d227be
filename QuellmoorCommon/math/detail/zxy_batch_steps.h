// The order (Z, X, Y), that of M34ToYPRXYZ, with its axes known when compiling: the Y, X and Z
// removals of batch_decomposition.h on the terms that a later arc tangent reads, and nothing else.
//
// Of each turn only those terms are formed: Y gives row 0's x and z and row 2's z, X then row 0's
// y; a term that the turn leaves (x * 1 + x * 0) is the element itself for a finite element. No
// row needs turned()'s check for a non-finite value either: every element of rows 0 and 2, and
// every term that a turn forms, enters a later arc tangent's input as a factor or a term, and a
// product with a non-finite factor or a sum with a non-finite term is not finite, so
// arcTangentLeavesOut already makes such a lane a single-call lane.
#pragma once

#include "batch_decomposition.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math::batch {
inline namespace QUELLMOOR_LANES_NAMESPACE {

// The angles of the order's entries (0: Z, 1: X, 2: Y) and the lanes left to the single call.
template <class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void zxyAngles(const Group<N>& g, Wide<N> (&angles)[3],
                                       Wide<N>& singleCallLanes) {
    // Y, measured on row 2 (x, z); its removal turns by minus the angle.
    singleCallLanes = bitOr(singleCallLanes, arcTangentLeavesOut(g.r2.x, g.r2.z));
    angles[2] = ArcTangent::template of<N>(g.r2.x, g.r2.z);
    const WideSinesCosines<N> y = sinesCosines(negated(angles[2]));
    const Wide<N> yMinusS = negated(y.s);
    const Wide<N> x0 = add(mul(g.r0.x, y.c), mul(g.r0.z, y.s));
    const Wide<N> z0 = add(mul(g.r0.z, y.c), mul(g.r0.x, yMinusS));
    const Wide<N> z2 = add(mul(g.r2.z, y.c), mul(g.r2.x, yMinusS));

    // X, measured on row 2 (y, z) without Y; the angle is minus the arc tangent.
    singleCallLanes = bitOr(singleCallLanes, arcTangentLeavesOut(g.r2.y, z2));
    const Wide<N> xRemoval = ArcTangent::template of<N>(g.r2.y, z2);
    angles[1] = negated(xRemoval);
    const WideSinesCosines<N> x = sinesCosines(xRemoval);
    const Wide<N> y0 = add(mul(g.r0.y, x.c), mul(z0, negated(x.s)));

    // Z, measured on row 0 (y, x) without Y and X.
    singleCallLanes = bitOr(singleCallLanes, arcTangentLeavesOut(y0, x0));
    angles[0] = ArcTangent::template of<N>(y0, x0);
}

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math::batch

#endif
