// M34ToYPRXYZ on many matrices: the single call's Y, X and Z steps (yaw_pitch_roll.cpp), which are
// those of M34ToEulerXYZ with the order (Z, X, Y), lane by lane in the group driver
// (batch_group.h) with that order's own steps. Built once for each width of batch_paths.h.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/batch_group.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math::batch {
namespace {

struct YawPitchRollStores {
    using Outputs = YawPitchRollOutputs;

    // Roll, pitch and yaw are the angles of the order's entries 0, 1 and 2.
    template <int N>
    static QUELLMOOR_ALWAYS_INLINE void group(const Outputs& out, const EulerSteps&,
                                              std::size_t first, const Group<N>& matrices,
                                              const Wide<N> (&angles)[3], std::uint64_t usedLanes) {
        float* const targets[6] = {out.yaw, out.pitch, out.roll, out.x, out.y, out.z};
        const Wide<N> values[6] = {angles[2],   angles[1],   angles[0],
                                   matrices.tx, matrices.ty, matrices.tz};
        storeUsedLanes<N>(targets, values, 6, first, usedLanes);
    }

    static void single(const Outputs& out, const EulerSteps&, std::size_t i,
                       const float (&m)[3][4]) {
        M34ToYPRXYZ(out.yaw[i], out.pitch[i], out.roll[i], out.x[i], out.y[i], out.z[i], m);
    }

    static Outputs from(const Outputs& out, std::size_t i) {
        return {out.yaw + i, out.pitch + i, out.roll + i, out.x + i, out.y + i, out.z + i};
    }

    static void onSse2(const Outputs& out, const EulerSteps&, const float (*m)[3][4],
                       std::size_t count) {
        yawPitchRollKernel<BatchPath::sse2>(out, m, count);
    }
};

EulerSteps yawPitchRollSteps() {
    const MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    return eulerStepsOf(order);
}

}  // namespace

template <>
void yawPitchRollKernel<kLanesPath>(const YawPitchRollOutputs& out, const float (*m)[3][4],
                                    std::size_t count) {
    static const EulerSteps steps = yawPitchRollSteps();
    decomposeBatch<YawPitchRollStores, ZxySteps>(out, steps, m, count);
}

}  // namespace quellmoor::math::batch

#endif
