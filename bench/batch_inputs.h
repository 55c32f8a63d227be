// The batch rows' matrices: 1024 poses in the library's layout, shared by the library's paths,
// the peers' loops and the hand-written kernels.
#pragma once

#include <QuellmoorCommon/math/detail/batch_paths.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_inputs.h"

namespace quellmoor::bench {

constexpr std::size_t kBatch = 1024;

inline const std::vector<Pose>& batchPoses() {
    static const std::vector<Pose> table = [] {
        std::vector<Pose> result;
        for (std::size_t i = 0; i < kBatch; ++i) result.push_back(poses()[i % kInputCount]);
        // Four copies of the 256 would repeat the branches of the C runtime's arc tangent every
        // 256 matrices: turn each copy by its own yaw.
        for (std::size_t i = kInputCount; i < kBatch; ++i) {
            Pose& p = result[i];
            p.yaw = p.yaw > 0 ? p.yaw - 0.37f * static_cast<float>(i / kInputCount)
                              : p.yaw + 0.37f * static_cast<float>(i / kInputCount);
            YPRXYZToM34(p.yaw, p.pitch, p.roll, p.x, p.y, p.z, p.m);
        }
        return result;
    }();
    return table;
}

struct BatchMatrices {
    std::vector<std::array<float, 12>> m;
    const float (*get() const)[3][4] { return reinterpret_cast<const float(*)[3][4]>(m.data()); }
};

inline const BatchMatrices& batchMatrices() {
    static const BatchMatrices table = [] {
        BatchMatrices result;
        for (const Pose& pose : batchPoses()) {
            std::array<float, 12> m;
            std::memcpy(m.data(), pose.m, sizeof pose.m);
            result.m.push_back(m);
        }
        return result;
    }();
    return table;
}

// A batch's outputs, M34ToYPRXYZ's six arrays or M34ToEulerXYZ's angles and translations, placed
// the same way for every row that stores them: each array starts a page plus a cache line per
// array before it, so no wide store splits a cache line and no two arrays share a page offset,
// whatever the heap held before.
class BatchOutputs {
  public:
    explicit BatchOutputs(std::size_t count)
        : stride_(pageFloats(3 * count) + kLineFloats), storage_(kPageFloats + kArrays * stride_) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(storage_.data());
        const std::size_t skip = (kPageBytes - address % kPageBytes) % kPageBytes / sizeof(float);
        first_ = storage_.data() + skip;
    }

    // yaw, pitch, roll, x, y, z
    math::batch::YawPitchRollOutputs yawPitchRoll() {
        return {array(0), array(1), array(2), array(3), array(4), array(5)};
    }
    // the angles, three a matrix, and x, y, z
    math::batch::EulerOutputs euler() {
        return {reinterpret_cast<float(*)[3]>(array(6)), array(3), array(4), array(5)};
    }
    float* array(int k) { return first_ + k * stride_; }

  private:
    static constexpr std::size_t kArrays = 7;
    static constexpr std::size_t kPageBytes = 4096;
    static constexpr std::size_t kPageFloats = kPageBytes / sizeof(float);
    static constexpr std::size_t kLineFloats = 64 / sizeof(float);
    static std::size_t pageFloats(std::size_t floats) {
        return (floats + kPageFloats - 1) / kPageFloats * kPageFloats;
    }

    std::size_t stride_;
    std::vector<float> storage_;
    float* first_;
};

}  // namespace quellmoor::bench
