// The quaternion of the rotation held in an M34's linear part.
#include <QuellmoorCommon/math/Transform.h>

#include <climits>
#include <cmath>

#include "detail/row_products.h"

// The transform math's internal helpers, called by their own names.
using namespace quellmoor::math;

namespace {

// At a half turn the sign differences are all zero and lose the relative signs of x, y and z.
// Those come back from the symmetric sums of the off-diagonal pairs, relative to the largest
// component (the first on ties), which keeps its own sign.
void mendHalfTurnSigns(const float (&m)[3][4], const float (&difference)[3], float (&v)[3]) {
    int pivot = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::fabs(v[i]) > std::fabs(v[pivot])) pivot = i;
    }
    // symmetricSum[i][j]: the sum for the pair of components i and j.
    const float xy = m[0][1] + m[1][0];
    const float xz = m[0][2] + m[2][0];
    const float yz = m[1][2] + m[2][1];
    const float symmetricSum[3][3] = {{0.0f, xy, xz}, {xy, 0.0f, yz}, {xz, yz, 0.0f}};

    for (int i = 0; i < 3; ++i) {
        if (i == pivot || difference[i] != 0.0f || v[i] == 0.0f) continue;
        const float sum = symmetricSum[pivot][i];
        if (sum == 0.0f || std::isnan(sum)) continue;
        const bool negative = std::signbit(v[pivot]) != std::signbit(sum);
        v[i] = std::copysign(v[i], negative ? -1.0f : 1.0f);
    }
}

}  // namespace

#if QUELLMOOR_MATH_SSE
namespace {

// The half-turn case, out of the common path: x, y, z mended, w as it is.
DirectX::XMFLOAT4 mendedHalfTurn(const float (&m)[3][4], __m128 withSigns, __m128 differences) {
    alignas(16) float v[4], difference[4];
    _mm_store_ps(v, withSigns);
    _mm_store_ps(difference, differences);
    float xyz[3] = {v[0], v[1], v[2]};
    mendHalfTurnSigns(m, {difference[0], difference[1], difference[2]}, xyz);
    return DirectX::XMFLOAT4(xyz[0], xyz[1], xyz[2], v[3]);
}

}  // namespace

// The four sums at once, lanes x, y, z, w, each in its scalar association: a - b is a + (-b),
// and 1 - a is -a + 1.
DirectX::XMFLOAT4 M34ToQuaternion(const float (&m)[3][4]) {
    const __m128 r0 = _mm_loadu_ps(m[0]), r1 = _mm_loadu_ps(m[1]), r2 = _mm_loadu_ps(m[2]);
    const __m128 m00 = broadcast<0>(r0);
    const __m128 m11 = broadcast<1>(r1);
    const __m128 m22 = broadcast<2>(r2);
    // Lanes x, y, z, w: m00 + 1, 1 - m00, 1 - m00, m00 + 1; then -+-+ m11 and --++ m22.
    const __m128 first =
        _mm_add_ps(_mm_xor_ps(m00, _mm_set_ps(0.0f, -0.0f, -0.0f, 0.0f)), _mm_set1_ps(1.0f));
    const __m128 second = _mm_xor_ps(m11, _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f));
    const __m128 third = _mm_xor_ps(m22, _mm_set_ps(0.0f, 0.0f, -0.0f, -0.0f));
    const __m128 sums = _mm_add_ps(_mm_add_ps(first, second), third);  // tx, ty, tz, tw
    // max(0, t) clamps like the scalar form: NaN and -0 stay. Square roots are correctly rounded.
    const __m128 roots =
        _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), sums)));
    // Each of x, y, z takes the sign of its difference of opposite off-diagonal elements:
    // (m21, m02, m10) - (m12, m20, m01), gathered from the rows; lane w is not used.
    const __m128 m21m02 = _mm_shuffle_ps(r2, r0, _MM_SHUFFLE(2, 2, 1, 1));
    const __m128 minuends = _mm_shuffle_ps(m21m02, r1, _MM_SHUFFLE(0, 0, 2, 0));
    const __m128 m12m20 = _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 subtrahends = _mm_shuffle_ps(m12m20, r0, _MM_SHUFFLE(1, 1, 2, 0));
    const __m128 differences = _mm_sub_ps(minuends, subtrahends);
    const __m128 signBits = _mm_castsi128_ps(_mm_set_epi32(0, INT_MIN, INT_MIN, INT_MIN));
    const __m128 withSigns =
        _mm_or_ps(_mm_andnot_ps(signBits, roots), _mm_and_ps(signBits, differences));
    // Only a zero difference lets the half-turn mending change anything.
    if ((_mm_movemask_ps(_mm_cmpeq_ps(differences, _mm_setzero_ps())) & 0x7) != 0) {
        return mendedHalfTurn(m, withSigns, differences);
    }
    DirectX::XMFLOAT4 q;
    _mm_storeu_ps(&q.x, withSigns);
    return q;
}
#else
namespace {

float halfRoot(float sum) {
    if (sum < 0.0f) sum = 0.0f;  // NaN fails the test and stays NaN
    return 0.5f * std::sqrt(sum);
}

}  // namespace

DirectX::XMFLOAT4 M34ToQuaternion(const float (&m)[3][4]) {
    const float tw = ((m[0][0] + 1.0f) + m[1][1]) + m[2][2];
    const float tx = ((m[0][0] + 1.0f) - m[1][1]) - m[2][2];
    const float ty = ((1.0f - m[0][0]) + m[1][1]) - m[2][2];
    const float tz = ((1.0f - m[0][0]) - m[1][1]) + m[2][2];

    const float difference[3] = {m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]};
    float v[3] = {std::copysign(halfRoot(tx), difference[0]),
                  std::copysign(halfRoot(ty), difference[1]),
                  std::copysign(halfRoot(tz), difference[2])};
    mendHalfTurnSigns(m, difference, v);
    return DirectX::XMFLOAT4(v[0], v[1], v[2], halfRoot(tw));
}
#endif
