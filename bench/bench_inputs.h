// Seeded inputs shared by both sides of every pair, so ours and the peer see the same data.
#pragma once

#include <QuellmoorCommon/QuellmoorCommon.h>

#include <array>
#include <cstddef>
#include <random>

namespace quellmoor::bench {

constexpr unsigned kSeed = 20261222u;
constexpr std::size_t kInputCount = 256;  // a power of two, cycled through with a mask
constexpr float kPi = 3.14159265f;

// A random proper rotation with a translation, with the angles that made it.
struct Pose {
    float yaw, pitch, roll;  // yaw and roll in (-pi, pi), pitch in (-pi/2, pi/2)
    float x, y, z;
    float m[3][4];
};

inline const std::array<Pose, kInputCount>& poses() {
    static const std::array<Pose, kInputCount> table = [] {
        std::array<Pose, kInputCount> result{};
        std::mt19937 engine(kSeed);
        std::uniform_real_distribution<float> turn(-kPi, kPi), tilt(-kPi / 2, kPi / 2),
            offset(-100.0f, 100.0f);
        for (Pose& pose : result) {
            pose.yaw = turn(engine);
            pose.pitch = tilt(engine);
            pose.roll = turn(engine);
            pose.x = offset(engine);
            pose.y = offset(engine);
            pose.z = offset(engine);
            YPRXYZToM34(pose.yaw, pose.pitch, pose.roll, pose.x, pose.y, pose.z, pose.m);
        }
        return result;
    }();
    return table;
}

// Random angles in (-pi, pi).
inline const std::array<float, kInputCount>& angles() {
    static const std::array<float, kInputCount> table = [] {
        std::array<float, kInputCount> result{};
        std::mt19937 engine(kSeed + 1);
        std::uniform_real_distribution<float> turn(-kPi, kPi);
        for (float& angle : result) angle = turn(engine);
        return result;
    }();
    return table;
}

inline std::size_t next(std::size_t i) { return (i + 1) & (kInputCount - 1); }

}  // namespace quellmoor::bench
