// DirectX::XMMATRIX and DirectX::XMFLOAT4, the two DirectXMath types of the API: the host's own
// DirectXMath wherever its compiler reaches one, else definitions of the same layout.
#pragma once

#include <cstddef>

#if defined(QUELLMOOR_USE_DIRECTXMATH) || __has_include(<DirectXMath.h>)
#include <DirectXMath.h>
#elif __has_include(<directxmath.h>)
#include <directxmath.h>  // MinGW-w64's own, which has the XMFLOAT types only
#endif

// Whether the math works in SSE lanes: XMVECTOR's type, and the library's own rows, follow it.
// The one place that decides; QUELLMOOR_SCALAR_MATH, set for the library and its hosts alike,
// turns it off.
#if !defined(QUELLMOOR_SCALAR_MATH) && (defined(__SSE2__) || defined(_M_X64))
#define QUELLMOOR_MATH_SSE 1
#include <emmintrin.h>
#else
#define QUELLMOOR_MATH_SSE 0
#endif

// Every DirectXMath 3 defines XM_CALLCONV; MinGW-w64's partial header does not.
#if !defined(XM_CALLCONV)

namespace DirectX {

#if QUELLMOOR_MATH_SSE
using XMVECTOR = __m128;
#else
struct alignas(16) XMVECTOR {
    float vector4_f32[4];
};
#endif

struct alignas(16) XMMATRIX {
    XMVECTOR r[4];

    XMMATRIX() = default;
    XMMATRIX(const XMVECTOR& r0, const XMVECTOR& r1, const XMVECTOR& r2, const XMVECTOR& r3)
        : r{r0, r1, r2, r3} {}
#if QUELLMOOR_MATH_SSE
    XMMATRIX(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : r{_mm_set_ps(m03, m02, m01, m00), _mm_set_ps(m13, m12, m11, m10),
            _mm_set_ps(m23, m22, m21, m20), _mm_set_ps(m33, m32, m31, m30)} {}
#else
    XMMATRIX(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : r{{{m00, m01, m02, m03}},
            {{m10, m11, m12, m13}},
            {{m20, m21, m22, m23}},
            {{m30, m31, m32, m33}}} {}
#endif
};

#if !defined(DIRECTX_MATH_VERSION)
struct XMFLOAT4 {
    float x;
    float y;
    float z;
    float w;

    XMFLOAT4() = default;
    constexpr XMFLOAT4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};
#endif

}  // namespace DirectX

#endif  // !defined(XM_CALLCONV)

// The library's exported functions take and return these two types; whichever definition a host
// sees, they must be laid out as the library's are.
static_assert(sizeof(DirectX::XMMATRIX) == 64 && alignof(DirectX::XMMATRIX) == 16,
              "XMMATRIX is four rows of four floats, aligned to 16 bytes");
static_assert(offsetof(DirectX::XMMATRIX, r) == 0 && sizeof(DirectX::XMMATRIX::r) == 64 &&
                  sizeof(DirectX::XMMATRIX::r[0]) == 16,
              "XMMATRIX holds its rows r[0] to r[3] from its first byte");
static_assert(sizeof(DirectX::XMFLOAT4) == 16 && alignof(DirectX::XMFLOAT4) == 4,
              "XMFLOAT4 is four floats");
static_assert(offsetof(DirectX::XMFLOAT4, x) == 0 && offsetof(DirectX::XMFLOAT4, y) == 4 &&
                  offsetof(DirectX::XMFLOAT4, z) == 8 && offsetof(DirectX::XMFLOAT4, w) == 12,
              "XMFLOAT4 holds x, y, z, w in that order");
