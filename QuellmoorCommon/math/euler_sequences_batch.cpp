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

    // The named angles of a group's matrices, or of those in usedLanes, and the translations.
    template <int N>
    static QUELLMOOR_ALWAYS_INLINE void group(const Outputs& out, const EulerSteps& steps,
                                              std::size_t first, const Group<N>& matrices,
                                              const Wide<N> (&angles)[3], std::uint64_t usedLanes) {
        float* const targets[3] = {out.x, out.y, out.z};
        const Wide<N> translations[3] = {matrices.tx, matrices.ty, matrices.tz};
        storeUsedLanes<N>(targets, translations, 3, first, usedLanes);
        if (usedLanes == kAllLanes<N> && steps.named[0] && steps.named[1] && steps.named[2]) {
            storeAllAngles(out, first, angles);
            return;
        }
        float lanes[3][kLanes * N];
        for (int e = 0; e < 3; ++e) store(lanes[e], angles[e]);
        for (int j = 0; j < kLanes * N; ++j) {
            if ((usedLanes >> j & 1u) == 0) continue;
            for (int e = 0; e < 3; ++e)
                if (steps.named[e]) out.angles[first + j][e] = lanes[e][j];
        }
    }

    // (a0 b0 c0 a1) (b1 c1 a2 b2) (c2 a3 b3 c3): twelve floats in a row, four matrices at a time.
    template <int N>
    static QUELLMOOR_ALWAYS_INLINE void storeAllAngles(const Outputs& out, std::size_t first,
                                                       const Wide<N> (&angles)[3]) {
        constexpr int kFours = kLanes / 4;
        QUELLMOOR_EVERY_REGISTER
        for (int k = 0; k < N; ++k) {
            __m128 as[kFours], bs[kFours], cs[kFours];
            lanes::split(angles[0].registers[k], as);
            lanes::split(angles[1].registers[k], bs);
            lanes::split(angles[2].registers[k], cs);
            for (int f = 0; f < kFours; ++f) {
                const __m128 a = as[f], b = bs[f], c = cs[f];
                const __m128 ab = _mm_unpacklo_ps(a, b), abHigh = _mm_unpackhi_ps(a, b);
                const __m128 ca = _mm_unpacklo_ps(c, a), caHigh = _mm_unpackhi_ps(c, a);
                const __m128 bc = _mm_unpacklo_ps(b, c), bcHigh = _mm_unpackhi_ps(b, c);
                float* to = out.angles[first + static_cast<std::size_t>(kLanes * k) +
                                       static_cast<std::size_t>(4 * f)];
                _mm_storeu_ps(to, _mm_shuffle_ps(ab, ca, _MM_SHUFFLE(3, 0, 1, 0)));
                _mm_storeu_ps(to + 4, _mm_shuffle_ps(bc, abHigh, _MM_SHUFFLE(1, 0, 3, 2)));
                _mm_storeu_ps(to + 8, _mm_shuffle_ps(caHigh, bcHigh, _MM_SHUFFLE(3, 2, 3, 0)));
            }
        }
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

// The order (Z, X, Y), which has steps of its own.
bool isZxy(const EulerSteps& steps) {
    return steps.axes[0] == EulerRotZ && steps.axes[1] == EulerRotX && steps.axes[2] == EulerRotY;
}

}  // namespace

template <>
void eulerKernel<kLanesPath>(const EulerOutputs& out, const EulerSteps& steps,
                             const float (*m)[3][4], std::size_t count) {
    if (isZxy(steps)) {
        decomposeBatch<EulerStores, ZxySteps>(out, steps, m, count);
    } else {
        decomposeBatch<EulerStores, StepsAsData>(out, steps, m, count);
    }
}

}  // namespace quellmoor::math::batch

#endif
