// A host with its own DirectXMath: two translation units, one including DirectXMath before the
// library's headers and one after, in one program. The library may have been built on its own
// layer; its symbols and the two types' layout must serve the host's DirectXMath all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bit_patterns.h"
#include "host_rotation.h"

namespace {

using quellmoor::test::bitsOf;
using quellmoor::test::HostRotation;

struct Start {
    float M[4][4];
    float angle;
};

// Chosen matrices and angles, then seeded random ones.
std::vector<Start> starts() {
    std::vector<Start> result;
    const float angles[] = {0.0f, -0.0f, 0.5f, -2.0f, 3.14159274f, 1.57079637f, 100.0f, -1e5f};
    const Start chosen[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0},
        {{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}}, 0},
        {{{-0.0f, 0, 0, 0}, {0, -0.0f, 1, 0}, {0, -1, -0.0f, 0}, {5, -6, 7, 1}}, 0},
    };
    for (const Start& start : chosen) {
        for (float angle : angles) {
            Start s = start;
            s.angle = angle;
            result.push_back(s);
        }
    }
    std::mt19937 engine(20261223u);
    std::uniform_real_distribution<float> element(-100.0f, 100.0f);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    for (int i = 0; i < 200; ++i) {
        Start s;
        for (auto& row : s.M)
            for (float& value : row) value = element(engine);
        s.angle = angle(engine);
        result.push_back(s);
    }
    return result;
}

void expectSameBits(const float (&actual)[4][4], const float (&expected)[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bitsOf(actual[r][c]), bitsOf(expected[r][c])) << "row " << r << " col " << c;
}

TEST(HostBesideDirectXMath, RotateMatrixIsTheHostsProductInEitherOrder) {
    for (const Start& start : starts()) {
        SCOPED_TRACE("angle " + std::to_string(start.angle));
        const HostRotation first =
            quellmoor::test::rotateWhereDirectXMathComesFirst(start.M, start.angle);
        expectSameBits(first.library, first.host);
        const HostRotation second =
            quellmoor::test::rotateWhereTheLibraryComesFirst(start.M, start.angle);
        expectSameBits(second.library, second.host);
        expectSameBits(second.library, first.library);
    }
}

TEST(HostBesideDirectXMath, QuaternionIsTheHostsXMFLOAT4InEitherOrder) {
    // One radian about Y: (0, sin 0.5, 0, cos 0.5).
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const HostRotation& rotation :
         {quellmoor::test::rotateWhereDirectXMathComesFirst(identity, 1.0f),
          quellmoor::test::rotateWhereTheLibraryComesFirst(identity, 1.0f)}) {
        EXPECT_EQ(rotation.quaternion[0], 0.0f);
        EXPECT_NEAR(rotation.quaternion[1], std::sin(0.5f), 1e-6f);
        EXPECT_EQ(rotation.quaternion[2], 0.0f);
        EXPECT_NEAR(rotation.quaternion[3], std::cos(0.5f), 1e-6f);
    }
}

}  // namespace
