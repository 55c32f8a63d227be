// M34ToEulerXYZ on many matrices with one order: the single call's removals (euler_sequences.cpp)
// lane by lane in the group driver (batch_group.h), the order (Z, X, Y) on its own steps and
// every other on the steps as data. Built once for each width of batch_paths.h.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/batch_group.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math::batch {
namespace {

struct EulerStores {
    using Outputs = EulerOutputs;

    // A group's results go straight to the outputs where every entry names an axis; elsewhere
    // the angles of the entries that name none are left as they are.
    static bool takesWholeGroups(const EulerSteps& steps) {
        return steps.named[0] && steps.named[1] && steps.named[2];
    }

    static GroupTargets targets(const Outputs& out, std::size_t first) {
        return {{nullptr, nullptr, nullptr},
                out.angles + first,
                out.x + first,
                out.y + first,
                out.z + first};
    }

    template <int N>
    static void copy(const Outputs& out, const EulerSteps& steps, std::size_t i,
                     const HeldResults<N>& held, int j) {
        for (int e = 0; e < 3; ++e)
            if (steps.named[e]) out.angles[i][e] = held.angles[j][e];
        out.x[i] = held.x[j];
        out.y[i] = held.y[j];
        out.z[i] = held.z[j];
    }

    static void single(const Outputs& out, const EulerSteps& steps, std::size_t i,
                       const float (&m)[3][4]) {
        MatrixRotationEulerID axes[3] = {steps.axes[0], steps.axes[1], steps.axes[2]};
        M34ToEulerXYZ(out.angles[i], out.x[i], out.y[i], out.z[i], m, axes);
    }

    static Outputs from(const Outputs& out, std::size_t i) {
        return {out.angles + i, out.x + i, out.y + i, out.z + i};
    }

    static void onSse2(const Outputs& out, const EulerSteps& steps, const float (*m)[3][4],
                       std::size_t count) {
        eulerKernel<BatchPath::sse2>(out, steps, m, count);
    }
};

}  // namespace

template <>
void eulerKernel<kLanesPath>(const EulerOutputs& out, const EulerSteps& steps,
                             const float (*m)[3][4], std::size_t count) {
    decomposeBatch<EulerStores>(out, steps, m, count);
}

}  // namespace quellmoor::math::batch

#endif
