// A small layer compatible with the DirectXMath functions that QuellmoorCommon and its tests use.
// Same names, signatures and results as a default x86-64 build of DirectXMath. Internal: hosts
// never see it, so it cannot meet a host's own DirectXMath.
#pragma once

#include <QuellmoorCommon/math/DirectXMathTypes.h>

#include <climits>
#include <cstdint>

#include "minus_sine.h"
#include "sine_cosine_polynomials.h"

namespace DirectX {

namespace compat_detail {

// Truncation toward zero as the x86 conversion does it: NaN and out-of-range values give INT_MIN.
inline int truncateToInt(float value) {
#if QUELLMOOR_MATH_SSE
    return _mm_cvtt_ss2si(_mm_set_ss(value));
#else
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(value);
#endif
}

}  // namespace compat_detail

// Sine and cosine of value: reduced to [-pi, pi], folded into [-pi/2, pi/2], then minimax
// polynomials of degree 11 and 10. Every operation is rounded on its own.
inline void XMScalarSinCos(float* pSin, float* pCos, float value) {
    float quotient = 0.159154943f * value;
    if (value >= 0.0f) {
        quotient = static_cast<float>(compat_detail::truncateToInt(quotient + 0.5f));
    } else {
        quotient = static_cast<float>(compat_detail::truncateToInt(quotient - 0.5f));
    }
    float y = value - 6.283185307f * quotient;

    float sign;
    if (y > 1.570796327f) {
        y = 3.141592654f - y;
        sign = -1.0f;
    } else if (y < -1.570796327f) {
        y = -3.141592654f - y;
        sign = -1.0f;
    } else {
        sign = +1.0f;
    }

    const float y2 = y * y;
    *pSin = quellmoor::math::sinePolynomial(y, y2);
    const float p = quellmoor::math::cosinePolynomial(y2);
    *pCos = sign * p;
}

inline XMMATRIX XMMatrixIdentity() {
    return XMMATRIX(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                    0.0f, 0.0f, 1.0f);
}

// Row i of the result is (a0*B.r[0] + a2*B.r[2]) + (a1*B.r[1] + a3*B.r[3]), four-wide.
inline XMMATRIX XMMatrixMultiply(const XMMATRIX& M1, const XMMATRIX& M2) {
    XMMATRIX result;
#if QUELLMOOR_MATH_SSE
    for (int i = 0; i < 4; ++i) {
        const __m128 row = M1.r[i];
        __m128 vX = _mm_shuffle_ps(row, row, _MM_SHUFFLE(0, 0, 0, 0));
        __m128 vY = _mm_shuffle_ps(row, row, _MM_SHUFFLE(1, 1, 1, 1));
        __m128 vZ = _mm_shuffle_ps(row, row, _MM_SHUFFLE(2, 2, 2, 2));
        __m128 vW = _mm_shuffle_ps(row, row, _MM_SHUFFLE(3, 3, 3, 3));
        vX = _mm_mul_ps(vX, M2.r[0]);
        vY = _mm_mul_ps(vY, M2.r[1]);
        vZ = _mm_mul_ps(vZ, M2.r[2]);
        vW = _mm_mul_ps(vW, M2.r[3]);
        vX = _mm_add_ps(vX, vZ);
        vY = _mm_add_ps(vY, vW);
        result.r[i] = _mm_add_ps(vX, vY);
    }
#else
    for (int i = 0; i < 4; ++i) {
        const float* a = M1.r[i].vector4_f32;
        for (int c = 0; c < 4; ++c) {
            const float xz = a[0] * M2.r[0].vector4_f32[c] + a[2] * M2.r[2].vector4_f32[c];
            const float yw = a[1] * M2.r[1].vector4_f32[c] + a[3] * M2.r[3].vector4_f32[c];
            result.r[i].vector4_f32[c] = xz + yw;
        }
    }
#endif
    return result;
}

inline XMMATRIX XMMatrixRotationX(float angle) {
    float s, c;
    XMScalarSinCos(&s, &c, angle);
    return XMMATRIX(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, 0.0f, quellmoor::math::minusSine(s),
                    c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

inline XMMATRIX XMMatrixRotationY(float angle) {
    float s, c;
    XMScalarSinCos(&s, &c, angle);
    return XMMATRIX(c, 0.0f, quellmoor::math::minusSine(s), 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f,
                    c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

inline XMMATRIX XMMatrixRotationZ(float angle) {
    float s, c;
    XMScalarSinCos(&s, &c, angle);
    return XMMATRIX(c, s, 0.0f, 0.0f, quellmoor::math::minusSine(s), c, 0.0f, 0.0f, 0.0f, 0.0f,
                    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

inline XMMATRIX XMMatrixTranslation(float offsetX, float offsetY, float offsetZ) {
    return XMMATRIX(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, offsetX,
                    offsetY, offsetZ, 1.0f);
}

}  // namespace DirectX
