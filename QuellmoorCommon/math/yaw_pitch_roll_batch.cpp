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
    static bool takesWholeGroups(const EulerSteps&) { return true; }

    static GroupTargets targets(const Outputs& out, std::size_t first) {
        return {{out.roll + first, out.pitch + first, out.yaw + first},
                nullptr,
                out.x + first,
                out.y + first,
                out.z + first};
    }

    template <int N>
    static void copy(const Outputs& out, const EulerSteps&, std::size_t i,
                     const HeldResults<N>& held, int j) {
        out.yaw[i] = held.angles[j][2];
        out.pitch[i] = held.angles[j][1];
        out.roll[i] = held.angles[j][0];
        out.x[i] = held.x[j];
        out.y[i] = held.y[j];
        out.z[i] = held.z[j];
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
    decomposeBatch<YawPitchRollStores>(out, steps, m, count);
}

}  // namespace quellmoor::math::batch

#endif
