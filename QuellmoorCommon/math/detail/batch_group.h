// The group driver of both batch decompositions: a group's matrices loaded, the order's steps
// taken, the results stored, the single-call lanes found. Each batch file brings a Stores class
// (where a whole group's results go, what it copies of a group the driver holds, its single call),
// and its kernels call decomposeBatch with the steps' sequence.
//
// Two sequences take the steps. StepsAsData reads each step's axis as data: one body serves
// every axis and every entry of the order, as the chain of one step waits for the one before
// anyway and the width's registers side by side give the overlap. ZxySteps is the order
// (Z, X, Y), M34ToYPRXYZ's, written out (zxy_batch_steps.h): it forms only the terms that a
// later step reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arc_tangent_probes.h"
#include "batch_decomposition.h"
#include "batch_paths.h"
#include "zxy_batch_steps.h"

#if QUELLMOOR_MATH_SSE

namespace quellmoor::math::batch {
inline namespace QUELLMOOR_LANES_NAMESPACE {

// The path of this width.
constexpr BatchPath kLanesPath = kLanes == 16  ? BatchPath::avx512
                                 : kLanes == 8 ? BatchPath::avx2
                                               : BatchPath::sse2;

// A sequence's angles() writes the angle of each entry of the order (entries that name no axis
// hold zeros) and adds the lanes that it leaves to the single call.

// The steps of any order, each step's axis read from steps.
struct StepsAsData {
    template <class ArcTangent, int N>
    static QUELLMOOR_ALWAYS_INLINE void angles(const Group<N>& group, const EulerSteps& steps,
                                               Wide<N> (&angles)[3], Wide<N>& singleCallLanes) {
        for (Wide<N>& angle : angles) angle = zeros<N>();
        WideRow<N> r0 = group.r0, r2 = group.r2;
        // The single call's removals, the last entry first; one body for the three.
#pragma GCC unroll 1
        for (int i = 2; i >= 0; --i) {
            if (!steps.named[i]) continue;
            const MatrixRotationEulerID axis = steps.axes[i];
            const Measured<N> measured = measure<ArcTangent>(r0, r2, axis, singleCallLanes);
            angles[i] = measured.angle;
            if (!steps.laterReadsRow0[i] && !steps.laterReadsRow2[i]) continue;
            const WideSinesCosines<N> turn = sinesCosines(measured.removal);
            if (steps.laterReadsRow0[i]) r0 = turned(r0, axis, turn, singleCallLanes);
            if (steps.laterReadsRow2[i]) r2 = turned(r2, axis, turn, singleCallLanes);
        }
    }
};

// The steps of the order (Z, X, Y) alone.
struct ZxySteps {
    template <class ArcTangent, int N>
    static QUELLMOOR_ALWAYS_INLINE void angles(const Group<N>& group, const EulerSteps&,
                                               Wide<N> (&angles)[3], Wide<N>& singleCallLanes) {
        zxyAngles<ArcTangent>(group, angles, singleCallLanes);
    }
};

// Where a group's results go, from its first matrix: the angles of the order's entries either in
// an array each (entries) or three to a matrix (sideBySide, when not null), and the translations.
struct GroupTargets {
    float* entries[3];
    float (*sideBySide)[3];
    float *x, *y, *z;
};

// (a0 b0 c0 a1) (b1 c1 a2 b2) (c2 a3 b3 c3): twelve floats in a row, four matrices at a time.
template <int N>
QUELLMOOR_ALWAYS_INLINE void storeSideBySide(float (*to)[3], const Wide<N> (&angles)[3]) {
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
            float* at = to[kLanes * k + 4 * f];
            _mm_storeu_ps(at, _mm_shuffle_ps(ab, ca, _MM_SHUFFLE(3, 0, 1, 0)));
            _mm_storeu_ps(at + 4, _mm_shuffle_ps(bc, abHigh, _MM_SHUFFLE(1, 0, 3, 2)));
            _mm_storeu_ps(at + 8, _mm_shuffle_ps(caHigh, bcHigh, _MM_SHUFFLE(3, 2, 3, 0)));
        }
    }
}

// Matrices m[0..kLanes * N) taken apart into all lanes of the targets, entries that name no axis
// as zeros; returns the lanes whose matrices the single call takes, one bit each. Out of line, so
// that both batch files call one copy of each sequence, width and arc tangent, and the results
// go from the registers to the targets.
template <class Sequence, class ArcTangent, int N>
QUELLMOOR_SHARED_BODY std::uint64_t decomposeGroup(const float (*m)[3][4], const EulerSteps& steps,
                                                   const GroupTargets& to) {
    const Group<N> group = load<N>(m);
    Wide<N> angles[3];
    Wide<N> singleCallLanes = zeros<N>();
    Sequence::template angles<ArcTangent>(group, steps, angles, singleCallLanes);
    store(to.x, group.tx);
    store(to.y, group.ty);
    store(to.z, group.tz);
    if (to.sideBySide != nullptr) {
        storeSideBySide(to.sideBySide, angles);
    } else {
        for (int e = 0; e < 3; ++e) store(to.entries[e], angles[e]);
    }
    return maskBits(singleCallLanes);
}

// A group's results held by the driver, for a group of which the caller holds only some
// matrices, or whose order has entries that name no axis; the stores copy what they need.
template <int N>
struct HeldResults {
    float angles[kLanes * N][3];
    float x[kLanes * N], y[kLanes * N], z[kLanes * N];

    GroupTargets targets() { return {{nullptr, nullptr, nullptr}, angles, x, y, z}; }
};

// Matrices m[0..kLanes * N) into the outputs from index first; only the lanes in usedLanes (those
// that hold one of the caller's matrices) are written, and the single-call lanes among them are
// given to the single call.
template <class Stores, class Sequence, class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void decomposeInto(const typename Stores::Outputs& out,
                                           const EulerSteps& steps, std::size_t first,
                                           const float (*m)[3][4], std::uint64_t usedLanes) {
    std::uint64_t singleCallLanes;
    if (usedLanes == kAllLanes<N> && Stores::takesWholeGroups(steps)) {
        singleCallLanes =
            decomposeGroup<Sequence, ArcTangent, N>(m, steps, Stores::targets(out, first));
    } else {
        HeldResults<N> held;
        singleCallLanes = decomposeGroup<Sequence, ArcTangent, N>(m, steps, held.targets());
        for (int j = 0; j < kLanes * N; ++j)
            if ((usedLanes >> j & 1u) != 0) Stores::copy(out, steps, first + j, held, j);
    }
    const std::uint64_t toSingleCall = singleCallLanes & usedLanes;
    if (toSingleCall == 0) return;
    for (int j = 0; j < kLanes * N; ++j)
        if ((toSingleCall >> j & 1u) != 0) Stores::single(out, steps, first + j, m[j]);
}

// Four registers side by side: the arc tangents' and sines' long chains interleave.
constexpr int kGroupRegisters = 4;
constexpr std::size_t kGroupMatrices = std::size_t{kLanes} * kGroupRegisters;

// The order (Z, X, Y), which has steps of its own.
inline bool isZxy(const EulerSteps& steps) {
    return steps.axes[0] == EulerRotZ && steps.axes[1] == EulerRotX && steps.axes[2] == EulerRotY;
}

// The whole groups of a batch on the replica, the order (Z, X, Y) on its own steps; returns how
// many matrices they hold. The rest of a batch is short, or waits for the runtime's arc tangent
// lane by lane, and the steps as data serve it with less code.
template <class Stores>
std::size_t decomposeWholeGroups(const typename Stores::Outputs& out, const EulerSteps& steps,
                                 const float (*m)[3][4], std::size_t count) {
    std::size_t i = 0;
    if (isZxy(steps)) {
        for (; i + kGroupMatrices <= count; i += kGroupMatrices)
            decomposeInto<Stores, ZxySteps, ReplicaArcTangent, kGroupRegisters>(
                out, steps, i, m + i, kAllLanes<kGroupRegisters>);
    } else {
        for (; i + kGroupMatrices <= count; i += kGroupMatrices)
            decomposeInto<Stores, StepsAsData, ReplicaArcTangent, kGroupRegisters>(
                out, steps, i, m + i, kAllLanes<kGroupRegisters>);
    }
    return i;
}

// The batch on this width: whole groups, and on SSE2 groups of four and the last few matrices;
// a wider width gives what is short of a group to the SSE2 kernel.
template <class Stores>
void decomposeBatch(const typename Stores::Outputs& out, const EulerSteps& steps,
                    const float (*m)[3][4], std::size_t count) {
    const bool replicated = runtimeArcTangentIsReplicated();
    std::size_t i = replicated ? decomposeWholeGroups<Stores>(out, steps, m, count) : 0;
    if (i == count) return;
    if constexpr (kLanes != 4) {
        // The runtime's arc tangent is called lane by lane, so one register a group is enough.
        if (!replicated) {
            for (; i + kLanes <= count; i += kLanes)
                decomposeInto<Stores, StepsAsData, RuntimeArcTangent, 1>(out, steps, i, m + i,
                                                                         kAllLanes<1>);
        }
        if (i == count) return;
        Stores::onSse2(Stores::from(out, i), steps, m + i, count - i);
    } else {
        for (; i + 4 <= count; i += 4) {
            if (replicated) {
                decomposeInto<Stores, StepsAsData, ReplicaArcTangent, 1>(out, steps, i, m + i,
                                                                         kAllLanes<1>);
            } else {
                decomposeInto<Stores, StepsAsData, RuntimeArcTangent, 1>(out, steps, i, m + i,
                                                                         kAllLanes<1>);
            }
        }
        if (i == count) return;
        const TailCopies tail(m + i, count - i);
        const std::uint64_t usedLanes = (std::uint64_t{1} << (count - i)) - 1;
        if (replicated) {
            decomposeInto<Stores, StepsAsData, ReplicaArcTangent, 1>(out, steps, i, tail.m,
                                                                     usedLanes);
        } else {
            decomposeInto<Stores, StepsAsData, RuntimeArcTangent, 1>(out, steps, i, tail.m,
                                                                     usedLanes);
        }
    }
}

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math::batch

#endif
