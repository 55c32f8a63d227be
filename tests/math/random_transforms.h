// Seeded random angles and rotations, so a failing case can be run again.
#pragma once

#include <QuellmoorCommon/QuellmoorCommon.h>

#include <random>

namespace quellmoor::test {

constexpr float kPi = 3.14159265f;

class RandomTransforms {
  public:
    explicit RandomTransforms(unsigned seed = 20261222u) : engine_(seed) {}

    float angle(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(engine_);
    }

    // An angle inside the open range, kept a little away from its ends.
    float angleInside(float halfWidth) { return angle(-halfWidth * 0.999f, halfWidth * 0.999f); }

    float offset() { return angle(-100.0f, 100.0f); }

    // A unit axis, uniformly over the sphere.
    void unitAxis(float (&n)[3]) {
        std::normal_distribution<float> normal;
        float length;
        do {
            for (float& c : n) c = normal(engine_);
            length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        } while (length < 1e-3f);
        for (float& c : n) c /= length;
    }

  private:
    std::mt19937 engine_;
};

}  // namespace quellmoor::test
