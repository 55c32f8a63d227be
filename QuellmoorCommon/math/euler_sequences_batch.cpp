// M34ToEulerXYZ on many matrices with one order: the single call's removals (euler_sequences.cpp)
// lane by lane, in groups (batch_decomposition.h). Built once for each width of batch_paths.h.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/arc_tangent_probes.h"
#include "detail/batch_decomposition.h"
#include "detail/batch_paths.h"

#if QUELLMOOR_MATH_SSE

namespace {

using namespace quellmoor::math;
using namespace quellmoor::math::batch;

// Stores the named angles of a group's matrices, or of those in keep.
template <int N>
QUELLMOOR_ALWAYS_INLINE void storeAngles(const EulerOutputs& out, const EulerSteps& order,
                                         std::size_t first, const Wide<N> (&angles)[3],
                                         std::uint64_t keep) {
    if (keep == kAllLanes<N> && order.named[0] && order.named[1] && order.named[2]) {
        // (a0 b0 c0 a1) (b1 c1 a2 b2) (c2 a3 b3 c3): twelve floats in a row, four matrices at a
        // time.
        constexpr int kFours = kLanes / 4;
        QUELLMOOR_EVERY_REGISTER
        for (int k = 0; k < N; ++k) {
            __m128 as[kFours], bs[kFours], cs[kFours];
            lanes::split(angles[0].g[k], as);
            lanes::split(angles[1].g[k], bs);
            lanes::split(angles[2].g[k], cs);
            for (int f = 0; f < kFours; ++f) {
                const __m128 a = as[f], b = bs[f], c = cs[f];
                const __m128 ab = _mm_unpacklo_ps(a, b), abHigh = _mm_unpackhi_ps(a, b);
                const __m128 ca = _mm_unpacklo_ps(c, a), caHigh = _mm_unpackhi_ps(c, a);
                const __m128 bc = _mm_unpacklo_ps(b, c), bcHigh = _mm_unpackhi_ps(b, c);
                float* to = out.angles[first + kLanes * k + 4 * f];
                _mm_storeu_ps(to, _mm_shuffle_ps(ab, ca, _MM_SHUFFLE(3, 0, 1, 0)));
                _mm_storeu_ps(to + 4, _mm_shuffle_ps(bc, abHigh, _MM_SHUFFLE(1, 0, 3, 2)));
                _mm_storeu_ps(to + 8, _mm_shuffle_ps(caHigh, bcHigh, _MM_SHUFFLE(3, 2, 3, 0)));
            }
        }
        return;
    }
    float lanes[3][kLanes * N];
    for (int e = 0; e < 3; ++e) store(lanes[e], angles[e]);
    for (int j = 0; j < kLanes * N; ++j) {
        if ((keep >> j & 1u) == 0) continue;
        for (int e = 0; e < 3; ++e)
            if (order.named[e]) out.angles[first + j][e] = lanes[e][j];
    }
}

// Removal I of the single call about Axis, or its last measurement when no named entry comes
// before.
template <MatrixRotationEulerID Axis, int I, class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void stepAbout(const EulerSteps& order, WideRow<N>& r0, WideRow<N>& r2,
                                       Wide<N> (&angles)[3], Wide<N>& doubt) {
    const bool last =
        I == 0 || (I == 1 && !order.named[0]) || (I == 2 && !order.named[1] && !order.named[0]);
    const Measured<N> measured = measure<ArcTangent>(r0, r2, Axis, doubt);
    angles[I] = measured.angle;
    if (last) return;
    const WideTurn<N> turn = turnOf(measured.removal);
    if (order.keepRow0[I]) r0 = turned(r0, Axis, turn, doubt);
    if (order.keepRow2[I]) r2 = turned(r2, Axis, turn, doubt);
}

// The axis is the same for every matrix of the batch: one branch picks the step's own code.
template <int I, class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void step(const EulerSteps& order, WideRow<N>& r0, WideRow<N>& r2,
                                  Wide<N> (&angles)[3], Wide<N>& doubt) {
    if (!order.named[I]) return;
    switch (order.axes[I]) {
        case EulerRotX:
            return stepAbout<EulerRotX, I, ArcTangent>(order, r0, r2, angles, doubt);
        case EulerRotZ:
            return stepAbout<EulerRotZ, I, ArcTangent>(order, r0, r2, angles, doubt);
        default:
            return stepAbout<EulerRotY, I, ArcTangent>(order, r0, r2, angles, doubt);
    }
}

template <class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void decomposeGroup(const EulerOutputs& out, const EulerSteps& order,
                                            std::size_t first, const float (*m)[3][4],
                                            std::uint64_t keep) {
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
        float lanes[3][kLanes * N];
        store(lanes[0], g.tx);
        store(lanes[1], g.ty);
        store(lanes[2], g.tz);
        for (int j = 0; j < kLanes * N; ++j) {
            if ((keep >> j & 1u) == 0) continue;
            out.x[first + j] = lanes[0][j];
            out.y[first + j] = lanes[1][j];
            out.z[first + j] = lanes[2][j];
        }
    }
    const std::uint64_t inDoubt = maskBits(doubt) & keep;
    if (inDoubt == 0) return;
    MatrixRotationEulerID axes[3] = {order.axes[0], order.axes[1], order.axes[2]};
    for (int j = 0; j < kLanes * N; ++j) {
        if ((inDoubt >> j & 1u) == 0) continue;
        const std::size_t i = first + j;
        M34ToEulerXYZ(out.angles[i], out.x[i], out.y[i], out.z[i], m[j], axes);
    }
}

// Four registers side by side: the arc tangents' and sines' long chains interleave.
constexpr int kGroupRegisters = 4;
constexpr std::size_t kGroupMatrices = kLanes * kGroupRegisters;

// Whole groups only; returns how many matrices it took.
template <class ArcTangent>
std::size_t decomposeGroups(const EulerOutputs& out, const EulerSteps& order,
                            const float (*m)[3][4], std::size_t count) {
    std::size_t i = 0;
    for (; i + kGroupMatrices <= count; i += kGroupMatrices)
        decomposeGroup<ArcTangent, kGroupRegisters>(out, order, i, m + i,
                                                    kAllLanes<kGroupRegisters>);
    return i;
}

}  // namespace

namespace quellmoor::math::batch {

#if QUELLMOOR_LANE_WIDTH == 16 || QUELLMOOR_LANE_WIDTH == 8
template <>
void eulerKernel<kLanes == 16 ? BatchPath::avx512 : BatchPath::avx2>(const EulerOutputs& out,
                                                                     const EulerSteps& order,
                                                                     const float (*m)[3][4],
                                                                     std::size_t count) {
    const std::size_t done = decomposeGroups<ReplicaArcTangent>(out, order, m, count);
    if (done == count) return;
    const EulerOutputs rest{out.angles + done, out.x + done, out.y + done, out.z + done};
    eulerKernel<BatchPath::sse2>(rest, order, m + done, count - done);
}
#else
template <>
void eulerKernel<BatchPath::sse2>(const EulerOutputs& out, const EulerSteps& order,
                                  const float (*m)[3][4], std::size_t count) {
    std::size_t i;
    if (runtimeArcTangentIsReplicated()) {
        i = decomposeGroups<ReplicaArcTangent>(out, order, m, count);
        for (; i + 4 <= count; i += 4)
            decomposeGroup<ReplicaArcTangent, 1>(out, order, i, m + i, kAllLanes<1>);
    } else {
        for (i = 0; i + 4 <= count; i += 4)
            decomposeGroup<RuntimeArcTangent, 1>(out, order, i, m + i, kAllLanes<1>);
    }
    if (i == count) return;
    const TailCopies tail(m + i, count - i);
    const std::uint64_t keep = (std::uint64_t{1} << (count - i)) - 1;
    if (runtimeArcTangentIsReplicated()) {
        decomposeGroup<ReplicaArcTangent, 1>(out, order, i, tail.m, keep);
    } else {
        decomposeGroup<RuntimeArcTangent, 1>(out, order, i, tail.m, keep);
    }
}
#endif

}  // namespace quellmoor::math::batch

#endif
