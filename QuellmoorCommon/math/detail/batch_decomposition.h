// Taking many matrices apart at once, with the bits of one call per matrix.
//
// A group holds N registers of matrices (wide_lanes.h), one a lane: the lanes carry rows 0 and 2 of
// M34ToXMMATRIX(m) (row w lanes are +0 and stay +0, so they are left out) through the single calls'
// steps, each the same float operations on the same values: the arc tangents (glibc 2.36's replica
// where it is the C runtime's, else the C runtime's own, lane by lane), the sines and cosines of
// sine_cosine.h and the shortcut products of row_products.h. Every lane in which a single call
// would leave that common road (an arc tangent's input zero, subnormal, infinite, NaN or an x of 1;
// a row with a non-finite value, where it takes the full product) joins the single-call lanes: its
// matrix is given to the single call instead, whose results replace the lane's. So a lane that is
// not a single-call lane holds finite values only, for which the order of an addition's or a
// product's operands does not change the bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

#include "arc_tangent.h"
#include "sine_cosine_lanes.h"
#include "wide_lanes.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math::batch {
inline namespace QUELLMOOR_LANES_NAMESPACE {

template <int N>
struct WideRow {
    Wide<N> x, y, z;
};

// Rows 0 and 2 of the XMMATRIX of each lane's matrix, and its translation.
template <int N>
struct Group {
    WideRow<N> r0, r2;
    Wide<N> tx, ty, tz;
};

// Columns 0, 2 and 3 of four rows of four floats, one row a lane.
struct ThreeColumns {
    __m128 c0, c2, c3;
};

QUELLMOOR_ALWAYS_INLINE ThreeColumns columnsOf(const float* a, const float* b, const float* c,
                                               const float* d) {
    const __m128 ra = _mm_loadu_ps(a), rb = _mm_loadu_ps(b), rc = _mm_loadu_ps(c),
                 rd = _mm_loadu_ps(d);
    const __m128 lowAB = _mm_unpacklo_ps(ra, rb), lowCD = _mm_unpacklo_ps(rc, rd);
    const __m128 highAB = _mm_unpackhi_ps(ra, rb), highCD = _mm_unpackhi_ps(rc, rd);
    return {_mm_movelh_ps(lowAB, lowCD), _mm_movelh_ps(highAB, highCD),
            _mm_movehl_ps(highCD, highAB)};
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Group<N> load(const float (*m)[3][4]) {
    constexpr int kFours = kLanes / 4;
    Group<N> group;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k) {
        // Element r of rows 0 and 2 of each matrix's XMMATRIX (m[r][0], m[r][2]) and of its
        // translation (m[r][3]), four matrices at a time.
        __m128 parts[9][kFours];
        for (int f = 0; f < kFours; ++f) {
            const float(*q)[3][4] =
                m + static_cast<std::ptrdiff_t>(kLanes * k) + static_cast<std::ptrdiff_t>(4 * f);
            for (int r = 0; r < 3; ++r) {
                const ThreeColumns row = columnsOf(q[0][r], q[1][r], q[2][r], q[3][r]);
                parts[r][f] = row.c0;
                parts[3 + r][f] = row.c2;
                parts[6 + r][f] = row.c3;
            }
        }
        group.r0.x.registers[k] = lanes::joined(parts[0]);
        group.r0.y.registers[k] = lanes::joined(parts[1]);
        group.r0.z.registers[k] = lanes::joined(parts[2]);
        group.r2.x.registers[k] = lanes::joined(parts[3]);
        group.r2.y.registers[k] = lanes::joined(parts[4]);
        group.r2.z.registers[k] = lanes::joined(parts[5]);
        group.tx.registers[k] = lanes::joined(parts[6]);
        group.ty.registers[k] = lanes::joined(parts[7]);
        group.tz.registers[k] = lanes::joined(parts[8]);
    }
    return group;
}

// The C runtime's atan2f, lane by lane.
struct RuntimeArcTangent {
    template <int N>
    static QUELLMOOR_ALWAYS_INLINE Wide<N> of(const Wide<N>& y, const Wide<N>& x) {
        float ys[kLanes * N], xs[kLanes * N], results[kLanes * N];
        QUELLMOOR_EVERY_REGISTER
        for (int k = 0; k < N; ++k) {
            lanes::storeUnaligned(ys + kLanes * k, y.registers[k]);
            lanes::storeUnaligned(xs + kLanes * k, x.registers[k]);
        }
        for (int i = 0; i < kLanes * N; ++i) results[i] = std::atan2(ys[i], xs[i]);
        Wide<N> r;
        QUELLMOOR_EVERY_REGISTER
        for (int k = 0; k < N; ++k) r.registers[k] = lanes::loadUnaligned(results + kLanes * k);
        return r;
    }
};

// glibc 2.36's atan2f, a register at a time.
struct ReplicaArcTangent {
    template <int N>
    static QUELLMOOR_ALWAYS_INLINE Wide<N> of(const Wide<N>& y, const Wide<N>& x) {
        return arcTangent2(y, x);
    }
};

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> negated(const Wide<N>& a) {
    return bitXor(a, wide<N>(kArcTangent.signOnly));
}

// The single calls' measure(): the angle they write and the angle of the rotation that removes
// it, from the rows that the axis reads.
template <int N>
struct Measured {
    Wide<N> angle, removal;
};

template <class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE Measured<N> measure(const WideRow<N>& r0, const WideRow<N>& r2,
                                            MatrixRotationEulerID axis, Wide<N>& singleCallLanes) {
    const Wide<N>& y = axis == EulerRotX ? r2.y : axis == EulerRotZ ? r0.y : r2.x;
    const Wide<N>& x = axis == EulerRotZ ? r0.x : r2.z;
    singleCallLanes = bitOr(singleCallLanes, arcTangentLeavesOut(y, x));
    const Wide<N> angle = ArcTangent::template of<N>(y, x);
    if (axis == EulerRotX) return {negated(angle), angle};
    return {angle, negated(angle)};
}

// a * (its own lanes' factors) + (a with its plane lanes swapped) * (the swapped lanes' factors),
// the shortcut of row_products.h, lane for lane. The single call takes the full product instead
// for a row with a non-finite value, and those lanes join the single-call lanes; and for a
// shortcut result of -0, where the full product may give +0. That case needs no check here: the
// sign of a zero changes no sum with a non-zero term and no product but a zero, so a zero's sign
// reaches no result except through an arc tangent of a zero, whose lane is a single-call lane
// anyway. The turn's sines and cosines come as sinesCosines gives them: copied into a struct of
// their own, GCC moves 32-byte registers in 16-byte halves through memory, and the loads that
// follow stall (a tenth of an AVX2 batch's time).
template <int N>
QUELLMOOR_ALWAYS_INLINE WideRow<N> turned(const WideRow<N>& a, MatrixRotationEulerID axis,
                                          const WideSinesCosines<N>& t, Wide<N>& singleCallLanes) {
    const Wide<N> one = wide<N>(kSineCosine.one), zero = zeros<N>();
    const Wide<N> minusS = negated(t.s);
    WideRow<N> q;
    switch (axis) {
        case EulerRotX:  // own (1, c, c), swapped (0, -s, s) on (x, z, y)
            q = {add(mul(a.x, one), mul(a.x, zero)), add(mul(a.y, t.c), mul(a.z, minusS)),
                 add(mul(a.z, t.c), mul(a.y, t.s))};
            break;
        case EulerRotZ:  // own (c, c, 1), swapped (-s, s, 0) on (y, x, z)
            q = {add(mul(a.x, t.c), mul(a.y, minusS)), add(mul(a.y, t.c), mul(a.x, t.s)),
                 add(mul(a.z, one), mul(a.z, zero))};
            break;
        default:  // Y: own (c, 1, c), swapped (s, 0, -s) on (z, y, x)
            q = {add(mul(a.x, t.c), mul(a.z, t.s)), add(mul(a.y, one), mul(a.y, zero)),
                 add(mul(a.z, t.c), mul(a.x, minusS))};
            break;
    }
    // The full product makes a whole row NaN where the shortcut keeps some lanes finite.
    const Wide<N> nanWhereNotFinite = add(add(sub(a.x, a.x), sub(a.y, a.y)), sub(a.z, a.z));
    singleCallLanes = bitOr(singleCallLanes, unordered(nanWhereNotFinite, nanWhereNotFinite));
    return q;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE void store(float* out, const Wide<N>& values) {
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k)
        lanes::storeUnaligned(out + static_cast<std::ptrdiff_t>(kLanes * k), values.registers[k]);
}

// A tail of fewer than four matrices as a group of four: the unused lanes repeat the last one.
struct TailCopies {
    float m[4][3][4];

    TailCopies(const float (*from)[3][4], std::size_t count) {
        for (std::size_t j = 0; j < 4; ++j)
            std::memcpy(m[j], from[j < count ? j : count - 1], sizeof m[j]);
    }
};

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math::batch

#endif
