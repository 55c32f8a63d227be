// The constants of the four-lane sine and cosine, defined out of line so that instructions read
// them from memory.
#include "detail/sine_cosine.h"

#if QUELLMOOR_ROWS_SSE

namespace quellmoor::math {
namespace {

constexpr Lanes splat(float value) { return {{value, value, value, value}}; }

}  // namespace

// XMScalarSinCos's constants; its subtractions of a coefficient are additions of its negation,
// which round the same.
const SineCosineConstants kSineCosine = {
    splat(-0.0f),
    splat(3.14f),
    splat(0.5f),
    splat(-0.5f),
    splat(0.159154943f),
    splat(6.283185307f),
    splat(1.570796327f),
    splat(-1.570796327f),
    splat(3.141592654f),
    splat(-3.141592654f),
    splat(1.0f),
    splat(-1.0f),
    {splat(-2.3889859e-08f), splat(2.7525562e-06f), splat(-0.00019840874f), splat(0.0083333310f),
     splat(-0.16666667f)},
    {splat(-2.6051615e-07f), splat(2.4760495e-05f), splat(-0.0013888378f), splat(0.041666638f),
     splat(-0.5f)},
};

}  // namespace quellmoor::math

#endif
