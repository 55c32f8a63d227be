// M34ToYPRXYZ on many matrices: the single call's Y, X and Z steps (yaw_pitch_roll.cpp) lane by
// lane, in groups (batch_decomposition.h). Built once for each width of batch_paths.h.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/arc_tangent_probes.h"
#include "detail/batch_decomposition.h"
#include "detail/batch_paths.h"

#if QUELLMOOR_MATH_SSE

namespace {

using namespace quellmoor::math;
using namespace quellmoor::math::batch;

// Matrices m[0..kLanes * N) into the outputs from index first; only the lanes in keep are written.
template <class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void decomposeGroup(const YawPitchRollOutputs& out, std::size_t first,
                                            const float (*m)[3][4], std::uint64_t keep) {
    const Group<N> g = load<N>(m);
    Wide<N> doubt = zeros<N>();
    WideRow<N> r0 = g.r0, r2 = g.r2;
    const Wide<N> yaw = removeRotation<ArcTangent>(r0, r2, EulerRotY, doubt);
    // The pitch removal turns row 0 only: row 2 reaches no later measurement.
    const Measured<N> pitch = measure<ArcTangent>(r0, r2, EulerRotX, doubt);
    r0 = turned(r0, EulerRotX, turnOf(pitch.removal), doubt);
    const Wide<N> roll = measure<ArcTangent>(r0, r2, EulerRotZ, doubt).angle;

    if (keep == kAllLanes<N>) {
        store(out.yaw + first, yaw);
        store(out.pitch + first, pitch.angle);
        store(out.roll + first, roll);
        store(out.x + first, g.tx);
        store(out.y + first, g.ty);
        store(out.z + first, g.tz);
    } else {
        float lanes[6][kLanes * N];
        store(lanes[0], yaw);
        store(lanes[1], pitch.angle);
        store(lanes[2], roll);
        store(lanes[3], g.tx);
        store(lanes[4], g.ty);
        store(lanes[5], g.tz);
        float* const targets[6] = {out.yaw, out.pitch, out.roll, out.x, out.y, out.z};
        for (int j = 0; j < kLanes * N; ++j) {
            if ((keep >> j & 1u) == 0) continue;
            for (int v = 0; v < 6; ++v) targets[v][first + j] = lanes[v][j];
        }
    }
    const std::uint64_t inDoubt = maskBits(doubt) & keep;
    if (inDoubt == 0) return;
    for (int j = 0; j < kLanes * N; ++j) {
        if ((inDoubt >> j & 1u) == 0) continue;
        const std::size_t i = first + j;
        M34ToYPRXYZ(out.yaw[i], out.pitch[i], out.roll[i], out.x[i], out.y[i], out.z[i], m[j]);
    }
}

// Four registers side by side: the arc tangents' and sines' long chains interleave.
constexpr int kGroupRegisters = 4;
constexpr std::size_t kGroupMatrices = kLanes * kGroupRegisters;

// Whole groups only; returns how many matrices it took.
template <class ArcTangent>
std::size_t decomposeGroups(const YawPitchRollOutputs& out, const float (*m)[3][4],
                            std::size_t count) {
    std::size_t i = 0;
    for (; i + kGroupMatrices <= count; i += kGroupMatrices)
        decomposeGroup<ArcTangent, kGroupRegisters>(out, i, m + i, kAllLanes<kGroupRegisters>);
    return i;
}

}  // namespace

namespace quellmoor::math::batch {

#if QUELLMOOR_LANE_WIDTH == 16 || QUELLMOOR_LANE_WIDTH == 8
template <>
void yawPitchRollKernel<kLanes == 16 ? BatchPath::avx512 : BatchPath::avx2>(
    const YawPitchRollOutputs& out, const float (*m)[3][4], std::size_t count) {
    const std::size_t done = decomposeGroups<ReplicaArcTangent>(out, m, count);
    if (done == count) return;
    const YawPitchRollOutputs rest{out.yaw + done, out.pitch + done, out.roll + done,
                                   out.x + done,   out.y + done,     out.z + done};
    yawPitchRollKernel<BatchPath::sse2>(rest, m + done, count - done);
}
#else
template <>
void yawPitchRollKernel<BatchPath::sse2>(const YawPitchRollOutputs& out, const float (*m)[3][4],
                                         std::size_t count) {
    std::size_t i;
    if (runtimeArcTangentIsReplicated()) {
        i = decomposeGroups<ReplicaArcTangent>(out, m, count);
        for (; i + 4 <= count; i += 4)
            decomposeGroup<ReplicaArcTangent, 1>(out, i, m + i, kAllLanes<1>);
    } else {
        for (i = 0; i + 4 <= count; i += 4)
            decomposeGroup<RuntimeArcTangent, 1>(out, i, m + i, kAllLanes<1>);
    }
    if (i == count) return;
    const TailCopies tail(m + i, count - i);
    const std::uint64_t keep = (std::uint64_t{1} << (count - i)) - 1;
    if (runtimeArcTangentIsReplicated()) {
        decomposeGroup<ReplicaArcTangent, 1>(out, i, tail.m, keep);
    } else {
        decomposeGroup<RuntimeArcTangent, 1>(out, i, tail.m, keep);
    }
}
#endif

}  // namespace quellmoor::math::batch

#endif
