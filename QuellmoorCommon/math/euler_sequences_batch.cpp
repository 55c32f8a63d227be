// M34ToEulerXYZ on many matrices with one order: the single call's removals (euler_sequences.cpp)
// lane by lane, in groups (batch_decomposition.h).
#include <QuellmoorCommon/math/Transform.h>

#include "detail/arc_tangent_probes.h"
#include "detail/axis_ids.h"
#include "detail/batch_decomposition.h"

#if QUELLMOOR_MATH_SSE

namespace {

using namespace quellmoor::math;
using namespace quellmoor::math::batch;

struct Outputs {
    float (*angles)[3];
    float *x, *y, *z;
};

// Whether a measurement after the removal of entry i reads what it leaves in row 0 (Z) or in
// row 2 (X, Y): a row that none reads is not turned, as its values reach no result.
constexpr bool laterReads(const MatrixRotationEulerID (&axes)[3], const bool (&named)[3], int i,
                          bool row0) {
    for (int later = i - 1; later >= 0; --later)
        if (named[later] && (axes[later] == EulerRotZ) == row0) return true;
    return false;
}

// The order as read at the start of the batch.
struct RuntimeOrder {
    MatrixRotationEulerID axes[3];
    bool names[3], keep0[3], keep2[3];

    explicit RuntimeOrder(const MatrixRotationEulerID (&order)[3])
        : axes{order[0], order[1], order[2]} {
        for (int i = 0; i < 3; ++i) names[i] = namesAxis(axes[i]);
        for (int i = 0; i < 3; ++i) {
            keep0[i] = laterReads(axes, names, i, true);
            keep2[i] = laterReads(axes, names, i, false);
        }
    }
    MatrixRotationEulerID axis(int i) const { return axes[i]; }
    bool named(int i) const { return names[i]; }
    bool keepRow0(int i) const { return keep0[i]; }
    bool keepRow2(int i) const { return keep2[i]; }
};

// Stores the named angles of four matrices, or of those in keep.
template <int N, class Order>
QUELLMOOR_ALWAYS_INLINE void storeAngles(const Outputs& out, const Order& order, std::size_t first,
                                         const Wide<N> (&angles)[3], unsigned keep) {
    if (keep == kAllLanes<N> && order.named(0) && order.named(1) && order.named(2)) {
        // (a0 b0 c0 a1) (b1 c1 a2 b2) (c2 a3 b3 c3): twelve floats in a row.
        for (int k = 0; k < N; ++k) {
            const __m128 a = angles[0].g[k], b = angles[1].g[k], c = angles[2].g[k];
            const __m128 ab = _mm_unpacklo_ps(a, b), abHigh = _mm_unpackhi_ps(a, b);
            const __m128 ca = _mm_unpacklo_ps(c, a), caHigh = _mm_unpackhi_ps(c, a);
            const __m128 bc = _mm_unpacklo_ps(b, c), bcHigh = _mm_unpackhi_ps(b, c);
            float* to = out.angles[first + 4 * k];
            _mm_storeu_ps(to, _mm_shuffle_ps(ab, ca, _MM_SHUFFLE(3, 0, 1, 0)));
            _mm_storeu_ps(to + 4, _mm_shuffle_ps(bc, abHigh, _MM_SHUFFLE(1, 0, 3, 2)));
            _mm_storeu_ps(to + 8, _mm_shuffle_ps(caHigh, bcHigh, _MM_SHUFFLE(3, 2, 3, 0)));
        }
        return;
    }
    alignas(16) float lanes[3][4 * N];
    for (int e = 0; e < 3; ++e) store(lanes[e], angles[e]);
    for (int j = 0; j < 4 * N; ++j) {
        if ((keep >> j & 1u) == 0) continue;
        for (int e = 0; e < 3; ++e)
            if (order.named(e)) out.angles[first + j][e] = lanes[e][j];
    }
}

// Removal I of the single call about Axis, or its last measurement when no named entry comes
// before.
template <MatrixRotationEulerID Axis, int I, class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void stepAbout(const RuntimeOrder& order, WideRow<N>& r0, WideRow<N>& r2,
                                       Wide<N> (&angles)[3], Wide<N>& doubt) {
    const bool last =
        I == 0 || (I == 1 && !order.named(0)) || (I == 2 && !order.named(1) && !order.named(0));
    const Measured<N> measured = measure<ArcTangent>(r0, r2, Axis, doubt);
    angles[I] = measured.angle;
    if (last) return;
    const WideTurn<N> turn = turnOf(measured.removal);
    if (order.keepRow0(I)) r0 = turned(r0, Axis, turn, doubt);
    if (order.keepRow2(I)) r2 = turned(r2, Axis, turn, doubt);
}

// The axis is the same for every matrix of the batch: one branch picks the step's own code.
template <int I, class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void step(const RuntimeOrder& order, WideRow<N>& r0, WideRow<N>& r2,
                                  Wide<N> (&angles)[3], Wide<N>& doubt) {
    if (!order.named(I)) return;
    switch (order.axis(I)) {
        case EulerRotX:
            return stepAbout<EulerRotX, I, ArcTangent>(order, r0, r2, angles, doubt);
        case EulerRotZ:
            return stepAbout<EulerRotZ, I, ArcTangent>(order, r0, r2, angles, doubt);
        default:
            return stepAbout<EulerRotY, I, ArcTangent>(order, r0, r2, angles, doubt);
    }
}

template <class ArcTangent, int N, class Order>
QUELLMOOR_ALWAYS_INLINE void decomposeGroup(const Outputs& out, const Order& order,
                                            std::size_t first, const float (*m)[3][4],
                                            unsigned keep) {
    const Group<N> g = load<N>(m);
    Wide<N> doubt = zeros<N>();
    WideRow<N> r0 = g.r0, r2 = g.r2;
    Wide<N> angles[3] = {zeros<N>(), zeros<N>(), zeros<N>()};
    step<2, ArcTangent>(order, r0, r2, angles, doubt);
    step<1, ArcTangent>(order, r0, r2, angles, doubt);
    step<0, ArcTangent>(order, r0, r2, angles, doubt);
    storeAngles(out, order, first, angles, keep);
    if (keep == kAllLanes<N>) {
        store(out.x + first, g.tx);
        store(out.y + first, g.ty);
        store(out.z + first, g.tz);
    } else {
        alignas(16) float lanes[3][4 * N];
        store(lanes[0], g.tx);
        store(lanes[1], g.ty);
        store(lanes[2], g.tz);
        for (int j = 0; j < 4 * N; ++j) {
            if ((keep >> j & 1u) == 0) continue;
            out.x[first + j] = lanes[0][j];
            out.y[first + j] = lanes[1][j];
            out.z[first + j] = lanes[2][j];
        }
    }
    const unsigned inDoubt = maskBits(doubt) & keep;
    if (inDoubt == 0) return;
    MatrixRotationEulerID axes[3] = {order.axis(0), order.axis(1), order.axis(2)};
    for (int j = 0; j < 4 * N; ++j) {
        if ((inDoubt >> j & 1u) == 0) continue;
        const std::size_t i = first + j;
        M34ToEulerXYZ(out.angles[i], out.x[i], out.y[i], out.z[i], m[j], axes);
    }
}

template <class ArcTangent, int N, class Order>
void decompose(const Outputs& out, const Order& order, const float (*m)[3][4], std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 * N <= count; i += 4 * N)
        decomposeGroup<ArcTangent, N>(out, order, i, m + i, kAllLanes<N>);
    for (; i + 4 <= count; i += 4)
        decomposeGroup<ArcTangent, 1>(out, order, i, m + i, kAllLanes<1>);
    if (i == count) return;
    const TailCopies tail(m + i, count - i);
    decomposeGroup<ArcTangent, 1>(out, order, i, tail.m, (1u << (count - i)) - 1);
}

// Sixteen matrices side by side: the arc tangents' and sines' long chains of four groups
// interleave, which takes a batch in half the time of one group at a time.
constexpr int kReplicaGroups = 4;

}  // namespace

void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                   MatrixRotationEulerID (&order)[3], std::size_t count) {
    if (count == 0) return;
    const Outputs out{angles, x, y, z};
    const RuntimeOrder sequence(order);
    if (runtimeArcTangentIsReplicated()) {
        decompose<ReplicaArcTangent, kReplicaGroups>(out, sequence, m, count);
    } else {
        decompose<RuntimeArcTangent, 1>(out, sequence, m, count);
    }
}

#else

void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                   MatrixRotationEulerID (&order)[3], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) M34ToEulerXYZ(angles[i], x[i], y[i], z[i], m[i], order);
}

#endif
