// The batch decompositions' paths, one per instruction set: the same steps (batch_decomposition.h)
// in registers of four, eight or sixteen lanes (wide_lanes.h). The widest that the processor runs
// is chosen once; every path gives the single calls' bits.
#pragma once

#include <QuellmoorCommon/math/Transform.h>

#include <cstddef>

namespace quellmoor::math::batch {

struct YawPitchRollOutputs {
    float *yaw, *pitch, *roll, *x, *y, *z;
};

struct EulerOutputs {
    float (*angles)[3];
    float *x, *y, *z;
};

// An Euler batch's order as its steps read it, worked out once per batch. A row that no later
// measurement reads is not turned: its values reach no result.
struct EulerSteps {
    MatrixRotationEulerID axes[3];
    bool named[3];
    bool laterReadsRow0[3], laterReadsRow2[3];  // a later measurement reads row 0 (Z), row 2 (X, Y)
};

EulerSteps eulerStepsOf(const MatrixRotationEulerID (&order)[3]);

enum class BatchPath { sse2, avx2, avx512 };

constexpr BatchPath kBatchPaths[] = {BatchPath::sse2, BatchPath::avx2, BatchPath::avx512};

const char* nameOf(BatchPath path);

// Whether this build has the path and this processor and system run it.
bool pathRuns(BatchPath path);

// The widest path that runs, found once at the first call. Where the C runtime's atan2f is not the
// replica's, every path calls it lane by lane, and the wider ones still take the rest faster.
BatchPath chosenPath();

// The matrices m[0..count) on a path that runs, count > 0.
void yawPitchRollOn(BatchPath path, const YawPitchRollOutputs& out, const float (*m)[3][4],
                    std::size_t count);
void eulerOn(BatchPath path, const EulerOutputs& out, const EulerSteps& steps,
             const float (*m)[3][4], std::size_t count);

// Each path's own code, one specialization in each of its object files. The wider paths take
// their last matrices, short of a whole group, on SSE2.
template <BatchPath Path>
void yawPitchRollKernel(const YawPitchRollOutputs& out, const float (*m)[3][4], std::size_t count);
template <BatchPath Path>
void eulerKernel(const EulerOutputs& out, const EulerSteps& steps, const float (*m)[3][4],
                 std::size_t count);

template <>
void yawPitchRollKernel<BatchPath::sse2>(const YawPitchRollOutputs&, const float (*)[3][4],
                                         std::size_t);
template <>
void yawPitchRollKernel<BatchPath::avx2>(const YawPitchRollOutputs&, const float (*)[3][4],
                                         std::size_t);
template <>
void yawPitchRollKernel<BatchPath::avx512>(const YawPitchRollOutputs&, const float (*)[3][4],
                                           std::size_t);
template <>
void eulerKernel<BatchPath::sse2>(const EulerOutputs&, const EulerSteps&, const float (*)[3][4],
                                  std::size_t);
template <>
void eulerKernel<BatchPath::avx2>(const EulerOutputs&, const EulerSteps&, const float (*)[3][4],
                                  std::size_t);
template <>
void eulerKernel<BatchPath::avx512>(const EulerOutputs&, const EulerSteps&, const float (*)[3][4],
                                    std::size_t);

}  // namespace quellmoor::math::batch
