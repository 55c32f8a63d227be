// The constants of the four-lane sine and cosine, defined out of line so that instructions read
// them from memory.
#include "detail/sine_cosine.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math {

// XMScalarSinCos's constants; its subtractions of a coefficient are additions of its negation,
// which round the same.
const SineCosineConstants kSineCosine = {
    splatFloat(-0.0f),
    splatFloat(3.14f),
    splatFloat(0.5f),
    splatFloat(-0.5f),
    splatFloat(0.159154943f),
    splatFloat(6.283185307f),
    splatFloat(1.570796327f),
    splatFloat(-1.570796327f),
    splatFloat(3.141592654f),
    splatFloat(-3.141592654f),
    splatFloat(1.0f),
    splatFloat(-1.0f),
    {splatFloat(-2.3889859e-08f), splatFloat(2.7525562e-06f), splatFloat(-0.00019840874f),
     splatFloat(0.0083333310f), splatFloat(-0.16666667f)},
    {splatFloat(-2.6051615e-07f), splatFloat(2.4760495e-05f), splatFloat(-0.0013888378f),
     splatFloat(0.041666638f), splatFloat(-0.5f)},
};

}  // namespace quellmoor::math

#endif
