// -s as DirectXMath's rotation matrices hold it: s times -1, which leaves a NaN's sign as it is
// (a negation would flip it).
#pragma once

#include <cmath>

#include <QuellmoorCommon/math/DirectXMathTypes.h>

namespace quellmoor::math {

inline float minusSine(float s) {
#if QUELLMOOR_MATH_SSE
    // The intrinsic, so that the compiler does not fold the product into a negation.
    return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(s), _mm_set_ss(-1.0f)));
#else
    return std::isnan(s) ? s : -s;
#endif
}

}  // namespace quellmoor::math
