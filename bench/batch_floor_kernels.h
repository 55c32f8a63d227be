// Hand-written lane kernels of the batch decompositions in the order (Z, X, Y), the floor rows of
// the library's batch paths: one kernel per instruction set, each built for its own width as the
// library's paths are, each with the single calls' bits.
#pragma once

#include <QuellmoorCommon/math/detail/batch_paths.h>

#include <cstddef>

namespace quellmoor::bench {

// Matrices taken apart a group at a time: count must be a multiple of this for every width.
constexpr std::size_t kFloorGroupMatrices = 64;

// M34ToYPRXYZ and M34ToEulerXYZ with the order (Z, X, Y) on count matrices, in registers of the
// path's width; the C runtime's atan2f must be the replica's.
template <math::batch::BatchPath Path>
void yawPitchRollFloor(const math::batch::YawPitchRollOutputs& out, const float (*m)[3][4],
                       std::size_t count);
template <math::batch::BatchPath Path>
void eulerZxyFloor(const math::batch::EulerOutputs& out, const float (*m)[3][4], std::size_t count);

template <>
void yawPitchRollFloor<math::batch::BatchPath::sse2>(const math::batch::YawPitchRollOutputs&,
                                                     const float (*)[3][4], std::size_t);
template <>
void yawPitchRollFloor<math::batch::BatchPath::avx2>(const math::batch::YawPitchRollOutputs&,
                                                     const float (*)[3][4], std::size_t);
template <>
void yawPitchRollFloor<math::batch::BatchPath::avx512>(const math::batch::YawPitchRollOutputs&,
                                                       const float (*)[3][4], std::size_t);
template <>
void eulerZxyFloor<math::batch::BatchPath::sse2>(const math::batch::EulerOutputs&,
                                                 const float (*)[3][4], std::size_t);
template <>
void eulerZxyFloor<math::batch::BatchPath::avx2>(const math::batch::EulerOutputs&,
                                                 const float (*)[3][4], std::size_t);
template <>
void eulerZxyFloor<math::batch::BatchPath::avx512>(const math::batch::EulerOutputs&,
                                                   const float (*)[3][4], std::size_t);

}  // namespace quellmoor::bench
