// The group driver of both batch decompositions: a group's matrices loaded, the order's steps
// taken, the single-call lanes found; each batch file brings its outputs' stores and its single
// call (a Stores class), and its kernels call decomposeBatch with the steps' sequence.
//
// Two sequences take the steps. StepsAsData reads each step's axis as data: one body serves
// every axis and every entry of the order, as the chain of one step waits for the one before
// anyway and the width's registers side by side give the overlap. ZxySteps is the order
// (Z, X, Y) of both benchmarked decompositions written out (zxy_batch_steps.h), which forms only
// the terms that a later step reads.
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

// A sequence writes the angle of each entry of the order (entries that name no axis hold zeros)
// and adds the lanes that it leaves to the single call.

// The steps of any order, each step's axis read from steps.
struct StepsAsData {
    template <class ArcTangent, int N>
    static void angles(const Group<N>& group, const EulerSteps& steps, Wide<N> (&angles)[3],
                       Wide<N>& singleCallLanes) {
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
            const WideTurn<N> turn = turnOf(measured.removal);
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

// Matrices m[0..kLanes * N) into the outputs from index first; only the lanes in usedLanes (those
// that hold one of the caller's matrices) are written, and the single-call lanes among them are
// given to the single call.
template <class Stores, class Sequence, class ArcTangent, int N>
QUELLMOOR_ALWAYS_INLINE void decomposeGroup(const typename Stores::Outputs& out,
                                            const EulerSteps& steps, std::size_t first,
                                            const float (*m)[3][4], std::uint64_t usedLanes) {
    const Group<N> group = load<N>(m);
    Wide<N> angles[3];
    Wide<N> singleCallLanes = zeros<N>();
    Sequence::template angles<ArcTangent>(group, steps, angles, singleCallLanes);
    Stores::template group<N>(out, steps, first, group, angles, usedLanes);
    const std::uint64_t toSingleCall = maskBits(singleCallLanes) & usedLanes;
    if (toSingleCall == 0) return;
    for (int j = 0; j < kLanes * N; ++j)
        if ((toSingleCall >> j & 1u) != 0) Stores::single(out, steps, first + j, m[j]);
}

// Four registers side by side: the arc tangents' and sines' long chains interleave.
constexpr int kGroupRegisters = 4;
constexpr std::size_t kGroupMatrices = std::size_t{kLanes} * kGroupRegisters;

// Stores the lanes in usedLanes of each of count values, one value a register lane set.
template <int N>
QUELLMOOR_ALWAYS_INLINE void storeUsedLanes(float* const* targets, const Wide<N>* values, int count,
                                            std::size_t first, std::uint64_t usedLanes) {
    if (usedLanes == kAllLanes<N>) {
        for (int v = 0; v < count; ++v) store(targets[v] + first, values[v]);
        return;
    }
    for (int v = 0; v < count; ++v) {
        float lanes[kLanes * N];
        store(lanes, values[v]);
        for (int j = 0; j < kLanes * N; ++j)
            if ((usedLanes >> j & 1u) != 0) targets[v][first + j] = lanes[j];
    }
}

// The batch on this width: whole groups, and on SSE2 groups of four and the last few matrices;
// a wider width gives what is short of a group to the SSE2 kernel.
template <class Stores, class Sequence>
void decomposeBatch(const typename Stores::Outputs& out, const EulerSteps& steps,
                    const float (*m)[3][4], std::size_t count) {
    const bool replicated = runtimeArcTangentIsReplicated();
    std::size_t i = 0;
    if (replicated) {
        for (; i + kGroupMatrices <= count; i += kGroupMatrices)
            decomposeGroup<Stores, Sequence, ReplicaArcTangent, kGroupRegisters>(
                out, steps, i, m + i, kAllLanes<kGroupRegisters>);
    }
    if (i == count) return;
    if constexpr (kLanes != 4) {
        // The runtime's arc tangent is called lane by lane, so one register a group is enough.
        if (!replicated) {
            for (; i + kLanes <= count; i += kLanes)
                decomposeGroup<Stores, Sequence, RuntimeArcTangent, 1>(out, steps, i, m + i,
                                                                       kAllLanes<1>);
        }
        if (i == count) return;
        Stores::onSse2(Stores::from(out, i), steps, m + i, count - i);
    } else {
        for (; i + 4 <= count; i += 4) {
            if (replicated) {
                decomposeGroup<Stores, Sequence, ReplicaArcTangent, 1>(out, steps, i, m + i,
                                                                       kAllLanes<1>);
            } else {
                decomposeGroup<Stores, Sequence, RuntimeArcTangent, 1>(out, steps, i, m + i,
                                                                       kAllLanes<1>);
            }
        }
        if (i == count) return;
        const TailCopies tail(m + i, count - i);
        const std::uint64_t usedLanes = (std::uint64_t{1} << (count - i)) - 1;
        if (replicated) {
            decomposeGroup<Stores, Sequence, ReplicaArcTangent, 1>(out, steps, i, tail.m,
                                                                   usedLanes);
        } else {
            decomposeGroup<Stores, Sequence, RuntimeArcTangent, 1>(out, steps, i, tail.m,
                                                                   usedLanes);
        }
    }
}

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math::batch

#endif
