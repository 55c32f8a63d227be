// M34ToEulerXYZ on many matrices with one order: the single call's removals (euler_sequences.cpp)
// lane by lane, in groups (batch_decomposition.h).
#include <QuellmoorCommon/math/Transform.h>

#include "arc_tangent_probes.h"
#include "axis_rotation.h"
#include "batch_decomposition.h"

#if QUELLMOOR_ROWS_SSE

namespace {

using namespace quellmoor::math;
using namespace quellmoor::math::batch;

struct Outputs {
    float (*angles)[3];
    float *x, *y, *z;
    MatrixRotationEulerID order[3];  // as read at the start of the batch
    bool named[3];
};

// Stores the named angles of four matrices, or of those in keep.
template <int N>
QUELLMOOR_ALWAYS_INLINE void storeAngles(const Outputs& out, std::size_t first,
                                         const Wide<N> (&angles)[3], unsigned keep) {
    if (keep == kAllLanes<N> && out.named[0] && out.named[1] && out.named[2]) {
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
            if (out.named[e]) out.angles[first + j][e] = lanes[e][j];
    }
}

template <class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void decomposeGroup(const Outputs& out, std::size_t first,
                                            const float (*m)[3][4], unsigned keep) {
    const Group<N> g = load<N>(m);
    Wide<N> doubt = zeros<N>();
    WideRow<N> r0 = g.r0, r2 = g.r2;
    Wide<N> angles[3] = {zeros<N>(), zeros<N>(), zeros<N>()};
    for (int i = 2; i >= 0; --i) {
        if (!out.named[i]) continue;
        if (i == 0) {  // the last removal leaves nothing to measure
            angles[0] = measure<ArcTangent>(r0, r2, out.order[0], doubt).angle;
            break;
        }
        angles[i] = removeRotation<ArcTangent>(r0, r2, out.order[i], doubt);
    }
    storeAngles(out, first, angles, keep);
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
    MatrixRotationEulerID order[3] = {out.order[0], out.order[1], out.order[2]};
    for (int j = 0; j < 4 * N; ++j) {
        if ((inDoubt >> j & 1u) == 0) continue;
        const std::size_t i = first + j;
        M34ToEulerXYZ(out.angles[i], out.x[i], out.y[i], out.z[i], m[j], order);
    }
}

template <class ArcTangent, int N>
void decompose(const Outputs& out, const float (*m)[3][4], std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 * N <= count; i += 4 * N)
        decomposeGroup<ArcTangent, N>(out, i, m + i, kAllLanes<N>);
    for (; i + 4 <= count; i += 4) decomposeGroup<ArcTangent, 1>(out, i, m + i, kAllLanes<1>);
    if (i == count) return;
    const TailCopies tail(m + i, count - i);
    decomposeGroup<ArcTangent, 1>(out, i, tail.m, (1u << (count - i)) - 1);
}

}  // namespace

void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                   MatrixRotationEulerID (&order)[3], std::size_t count) {
    if (count == 0) return;
    Outputs out{angles, x, y, z, {order[0], order[1], order[2]}, {}};
    for (int i = 0; i < 3; ++i) out.named[i] = namesAxis(out.order[i]);
    if (runtimeArcTangentIsReplicated()) {
        decompose<ReplicaArcTangent, 2>(out, m, count);
    } else {
        decompose<RuntimeArcTangent, 1>(out, m, count);
    }
}

#else

void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                   MatrixRotationEulerID (&order)[3], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) M34ToEulerXYZ(angles[i], x[i], y[i], z[i], m[i], order);
}

#endif
