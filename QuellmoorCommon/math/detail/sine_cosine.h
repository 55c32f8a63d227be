// XMScalarSinCos's bits for the four lanes of a Row and for one removal; the many-lane form is in
// sine_cosine_lanes.h.
#pragma once

#include <cmath>

#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>

#include "row_products.h"
#include "sine_cosine_lanes.h"
#include "sine_cosine_polynomials.h"

namespace quellmoor::math {

struct SinesCosines {
    Row s, c;
};

#if QUELLMOOR_MATH_SSE

inline SinesCosines sinesCosines(Row angles) {
    const WideSinesCosines<1> both = sinesCosines(Wide<1>{{angles}});  // the four SSE lanes
    return {both.s.registers[0], both.c.registers[0]};
}

#else

inline SinesCosines sinesCosines(const Row& angles) {
    SinesCosines result;
    for (int i = 0; i < 4; ++i)
        DirectX::XMScalarSinCos(&result.s.lane[i], &result.c.lane[i], angles.lane[i]);
    return result;
}

#endif

inline void sineCosine(float angle, float& s, float& c) {
    const SinesCosines both = sinesCosines(makeRow(angle, 0, 0, 0));
    s = laneOf<0>(both.s);
    c = laneOf<0>(both.c);
}

// The sine and cosine of a removal, XMScalarSinCos's bits. A removal is a measured angle or its
// negation, within [-pi, pi]: below 3.14 XMScalarSinCos's reduction subtracts 2 pi * 0 and leaves
// the angle as it is, so it is skipped here, off the chain from one arc tangent to the next; and
// its fold into [-pi/2, pi/2] picks values instead of jumping, which a random angle mispredicts
// half of the time.
struct ScalarTurn {
    float s, c;
};

inline ScalarTurn scalarTurnOf(float removal) {
    ScalarTurn t;
    if (!(std::fabs(removal) < 3.14f)) {  // pi itself, or what no arc tangent gives
        DirectX::XMScalarSinCos(&t.s, &t.c, removal);
        return t;
    }
    const bool above = removal > 1.570796327f, below = removal < -1.570796327f;
    const float mirror = above ? 3.141592654f : -3.141592654f;
    const bool folds = above || below;
    const float y = folds ? mirror - removal : removal;
    const float sign = folds ? -1.0f : 1.0f;
    const float y2 = y * y;
    t.s = sinePolynomial(y, y2);
    const float p = cosinePolynomial(y2);
    t.c = sign * p;
    return t;
}

}  // namespace quellmoor::math
