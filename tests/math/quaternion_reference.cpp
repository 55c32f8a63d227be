// Shepperd's relations for a rotation's quaternion q = (x, y, z, w), in the column-vector form:
//   4·q_i² = 1 + 2·m_ii - trace, 4·w² = 1 + trace         (the diagonal sums)
//   4·w·x = m21 - m12, 4·w·y = m02 - m20, 4·w·z = m10 - m01 (the differences)
//   4·x·y = m01 + m10, 4·x·z = m02 + m20, 4·y·z = m12 + m21 (the pair sums)
// Compiled with -ffp-contract=off like the library's own math.
#include "quaternion_reference.h"

#include <cmath>

namespace quaternion_reference {
namespace {

// A sum below zero is float error on a zero component; NaN is not below zero and stays.
float clampedAtZero(float sum) { return sum < 0.0f ? 0.0f : sum; }

// The pair sum of two different vector components i and j.
float pairSum(const float (&m)[3][4], int i, int j) { return m[i][j] + m[j][i]; }

}  // namespace

DirectX::XMFLOAT4 fromDiagonalSums(const float (&m)[3][4]) {
    // The diagonal sums in the documented grouping: x, y, z, then w.
    const float sums[4] = {
        ((m[0][0] + 1.0f) - m[1][1]) - m[2][2], ((1.0f - m[0][0]) + m[1][1]) - m[2][2],
        ((1.0f - m[0][0]) - m[1][1]) + m[2][2], ((m[0][0] + 1.0f) + m[1][1]) + m[2][2]};
    float magnitude[4];
    for (int k = 0; k < 4; ++k) magnitude[k] = 0.5f * std::sqrt(clampedAtZero(sums[k]));
    const float difference[3] = {m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]};

    // The largest vector component, the first of equals; a NaN magnitude is never larger.
    int largest = 0;
    if (magnitude[1] > magnitude[largest]) largest = 1;
    if (magnitude[2] > magnitude[largest]) largest = 2;

    // Each vector component shows the sign of 4·w·q_i, its difference, since w >= 0. An exact
    // zero there (w = 0, a half turn) tells nothing; then 4·q_largest·q_i, the pair sum with the
    // largest, tells the sign relative to the largest one's. Where neither tells (the largest
    // itself, a zero component, a pair sum of +-0 or NaN), the difference's sign bit stays.
    bool negative[3];
    for (int i = 0; i < 3; ++i) negative[i] = std::signbit(difference[i]);
    for (int i = 0; i < 3; ++i) {
        if (i == largest || difference[i] != 0.0f || magnitude[i] == 0.0f) continue;
        const float relative = pairSum(m, i, largest);
        if (relative != 0.0f && !std::isnan(relative))
            negative[i] = negative[largest] != std::signbit(relative);
    }
    float vector[3];
    for (int i = 0; i < 3; ++i) vector[i] = std::copysign(magnitude[i], negative[i] ? -1.0f : 1.0f);
    return DirectX::XMFLOAT4(vector[0], vector[1], vector[2], magnitude[3]);
}

Quaternion ofRotation(const float (&m)[3][4]) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
    const double trace = a[0][0] + a[1][1] + a[2][2];
    // Four times the squares of x, y, z and w; the largest gives the best-conditioned root.
    const double fourSquares[4] = {1.0 + 2.0 * a[0][0] - trace, 1.0 + 2.0 * a[1][1] - trace,
                                   1.0 + 2.0 * a[2][2] - trace, 1.0 + trace};
    int pivot = 0;
    for (int k = 1; k < 4; ++k)
        if (fourSquares[k] > fourSquares[pivot]) pivot = k;
    double q[4];  // x, y, z, w
    q[pivot] = 0.5 * std::sqrt(fourSquares[pivot]);
    const double quarterOverPivot = 0.25 / q[pivot];
    const double differences[3] = {a[2][1] - a[1][2], a[0][2] - a[2][0], a[1][0] - a[0][1]};
    if (pivot == 3) {
        for (int i = 0; i < 3; ++i) q[i] = differences[i] * quarterOverPivot;
    } else {
        q[3] = differences[pivot] * quarterOverPivot;
        for (int i = 0; i < 3; ++i) {
            if (i != pivot) q[i] = (a[i][pivot] + a[pivot][i]) * quarterOverPivot;
        }
    }
    // q and -q are the same rotation.
    const double sign = q[3] < 0.0 ? -1.0 : 1.0;
    return {sign * q[0], sign * q[1], sign * q[2], sign * q[3]};
}

}  // namespace quaternion_reference
