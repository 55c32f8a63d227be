// The batch rows' matrices: 1024 poses in the library's layout, shared by the library's paths,
// the peers' loops and the hand-written kernels.
#pragma once

#include <array>
#include <cstddef>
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

}  // namespace quellmoor::bench
