// -s as DirectXMath's rotation matrices hold it: s times -1, which leaves a NaN's sign as it is
// (a negation would flip it).
#pragma once

#include <cmath>

#include <QuellmoorCommon/math/DirectXMathTypes.h>

namespace quellmoor::math {

inline float minusSine(float s) {
#if QUELLMOOR_MATH_SSE && defined(__GNUC__)
    // The instruction itself: GCC and Clang fold a product with -1, the intrinsic's too, into a
    // negation.
    float product = s;
    asm("mulss %1, %0" : "+x"(product) : "xm"(-1.0f));
    return product;
#elif QUELLMOOR_MATH_SSE
    return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(s), _mm_set_ss(-1.0f)));
#else
    return std::isnan(s) ? s : -s;
#endif
}

}  // namespace quellmoor::math
