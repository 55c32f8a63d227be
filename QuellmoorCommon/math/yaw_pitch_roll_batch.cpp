// M34ToYPRXYZ on many matrices: the single call's Y, X and Z steps (yaw_pitch_roll.cpp) lane by
// lane, in groups (batch_decomposition.h).
#include <QuellmoorCommon/math/Transform.h>

#include "detail/arc_tangent_probes.h"
#include "detail/batch_decomposition.h"

#if QUELLMOOR_MATH_SSE

namespace {

using namespace quellmoor::math;
using namespace quellmoor::math::batch;

struct Outputs {
    float *yaw, *pitch, *roll, *x, *y, *z;
};

// Matrices m[0..4N) into the outputs from index first; only the lanes in keep are written.
template <class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void decomposeGroup(const Outputs& out, std::size_t first,
                                            const float (*m)[3][4], unsigned keep) {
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
        alignas(16) float lanes[6][4 * N];
        store(lanes[0], yaw);
        store(lanes[1], pitch.angle);
        store(lanes[2], roll);
        store(lanes[3], g.tx);
        store(lanes[4], g.ty);
        store(lanes[5], g.tz);
        float* const targets[6] = {out.yaw, out.pitch, out.roll, out.x, out.y, out.z};
        for (int j = 0; j < 4 * N; ++j) {
            if ((keep >> j & 1u) == 0) continue;
            for (int v = 0; v < 6; ++v) targets[v][first + j] = lanes[v][j];
        }
    }
    const unsigned inDoubt = maskBits(doubt) & keep;
    if (inDoubt == 0) return;
    for (int j = 0; j < 4 * N; ++j) {
        if ((inDoubt >> j & 1u) == 0) continue;
        const std::size_t i = first + j;
        M34ToYPRXYZ(out.yaw[i], out.pitch[i], out.roll[i], out.x[i], out.y[i], out.z[i], m[j]);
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

void M34ToYPRXYZ(float* yaw, float* pitch, float* roll, float* x, float* y, float* z,
                 const float (*m)[3][4], std::size_t count) {
    if (count == 0) return;
    const Outputs out{yaw, pitch, roll, x, y, z};
    if (runtimeArcTangentIsReplicated()) {
        decompose<ReplicaArcTangent, 4>(out, m, count);
    } else {
        decompose<RuntimeArcTangent, 1>(out, m, count);
    }
}

#else

void M34ToYPRXYZ(float* yaw, float* pitch, float* roll, float* x, float* y, float* z,
                 const float (*m)[3][4], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        M34ToYPRXYZ(yaw[i], pitch[i], roll[i], x[i], y[i], z[i], m[i]);
}

#endif
