// The quaternion of the rotation held in an M34's linear part.
#include <QuellmoorCommon/math/Transform.h>

#include <cmath>

namespace {

float halfRoot(float sum) {
    if (sum < 0.0f) sum = 0.0f;  // NaN fails the test and stays NaN
    return 0.5f * std::sqrt(sum);
}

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
