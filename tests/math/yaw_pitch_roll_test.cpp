// Yaw about Y, pitch about X, roll about Z: composing and taking apart.
#include <gtest/gtest.h>

#include "float_bits.h"
#include "random_transforms.h"

namespace {

using namespace quellmoor::test;

// Radians. Braced values such as {0.4f, -0.3f, 1.1f} are yaw, pitch and roll in that order, while
// the Euler route below takes them in reverse.
struct Angles {
    float yaw, pitch, roll;
};

// For tests that look at the angles alone; the translation is read into locals and dropped.
Angles decompose(const float (&m)[3][4]) {
    Angles a;
    float x, y, z;
    M34ToYPRXYZ(a.yaw, a.pitch, a.roll, x, y, z, m);
    return a;
}

// The default translation has three different nonzero values, so a swapped or lost component shows
// up wherever a test compares the fourth column.
void composeYPR(const Angles& a, float (&m)[3][4], float x = 1, float y = 2, float z = 3) {
    YPRXYZToM34(a.yaw, a.pitch, a.roll, x, y, z, m);
}

TEST(YawPitchRoll, DecomposingGivesBackAnglesInTheirRanges) {
    RandomTransforms random;
    for (int i = 0; i < 2000; ++i) {
        // Pitch stays within a quarter turn either way and the other two within a half turn,
        // because only there does a rotation give back the angles it was made from; the next test
        // covers the rest.
        const Angles in{random.angleInside(kPi), random.angleInside(kPi / 2),
                        random.angleInside(kPi)};
        const float x = random.offset(), y = random.offset(), z = random.offset();
        float m[3][4];
        composeYPR(in, m, x, y, z);
        Angles out;
        float bx, by, bz;
        M34ToYPRXYZ(out.yaw, out.pitch, out.roll, bx, by, bz, m);
        SCOPED_TRACE(describe(in.yaw) + " " + describe(in.pitch) + " " + describe(in.roll));
        EXPECT_NEAR(out.yaw, in.yaw, 1e-4f);
        EXPECT_NEAR(out.pitch, in.pitch, 1e-4f);
        EXPECT_NEAR(out.roll, in.roll, 1e-4f);
        // The translation must come back exactly, as composing and decomposing are expected to
        // pass it through without rounding.
        EXPECT_EQ(bx, x);
        EXPECT_EQ(by, y);
        EXPECT_EQ(bz, z);
    }
}

// Yaw + pi, pi - pitch, roll + pi is the same rotation as yaw, pitch, roll, and whole turns change
// nothing. In the first case pitch 2.0 is beyond pi/2, so it comes back as about 1.142, yaw 0.3 as
// -2.842 and roll -0.5 as 2.642. In the third, yaw 4.0 only loses a turn and becomes about -2.283.
TEST(YawPitchRoll, OutOfRangeAnglesComeBackEquivalent) {
    const float pi = kNearestPi;
    struct Case {
        Angles in, expected;
    };
    const Case cases[] = {
        {{0.3f, 2.0f, -0.5f}, {0.3f - pi, pi - 2.0f, pi - 0.5f}},
        {{0.3f, -2.0f, -0.5f}, {0.3f - pi, 2.0f - pi, pi - 0.5f}},
        {{4.0f, 0.2f, -4.0f}, {4.0f - 2 * pi, 0.2f, 2 * pi - 4.0f}},
        {{7.0f, 0.2f, 1.0f}, {7.0f - 2 * pi, 0.2f, 1.0f}},
        // The layer's cosine of the float nearest pi/2 is slightly negative.
        {{0.3f, kNearestHalfPi, -0.5f}, {0.3f - pi, kNearestHalfPi, pi - 0.5f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test.in.yaw) + " " + describe(test.in.pitch) + " " +
                     describe(test.in.roll));
        float m[3][4];
        composeYPR(test.in, m);
        const Angles out = decompose(m);
        EXPECT_NEAR(out.yaw, test.expected.yaw, 1e-4f);
        EXPECT_NEAR(out.pitch, test.expected.pitch, 1e-4f);
        EXPECT_NEAR(out.roll, test.expected.roll, 1e-4f);
        // Composing the returned angles must rebuild the matrix, which proves them equivalent
        // without relying on the table.
        float again[3][4];
        composeYPR(out, again);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(again[r][c], m[r][c], 1e-5f);
    }
}

// Pitch locked up and down: yaw has nothing left to measure.
struct LockedPitchCase {
    const char* name;
    float m[3][4];
    // Compared with ==, so it has to be the exact float that the decomposition returns, not a
    // rounded pi/2.
    float pitch;
    std::uint32_t rollBits;
};

// m[1][2] holds minus the sine of the pitch, so -1 there is straight up and 1 straight down. The
// cosine is then 0, which clears m[0][2] and m[2][2], the two elements that yaw is measured from.
// The two roll patterns differ only in the sign bit.
constexpr LockedPitchCase kLockedPitches[] = {
    {"up", {{0.6f, 0.8f, 0, 0}, {0, 0, -1, 0}, {-0.8f, 0.6f, 0, 0}}, kNearestHalfPi, 0xbf6d6337u},
    {"down",
     {{0.6f, -0.8f, 0, 0}, {0, 0, 1, 0}, {-0.8f, -0.6f, 0, 0}},
     -kNearestHalfPi,
     0x3f6d6337u},
};

TEST(YawPitchRoll, LockedPitchGivesZeroYaw) {
    for (const LockedPitchCase& test : kLockedPitches) {
        SCOPED_TRACE(test.name);
        const Angles a = decompose(test.m);
        EXPECT_EQ(a.yaw, 0.0f);
        EXPECT_EQ(a.pitch, test.pitch);
    }
}

TEST(YawPitchRoll, LockedPitchGivesTheWholeTurnToRoll) {
    for (const LockedPitchCase& test : kLockedPitches) {
        SCOPED_TRACE(test.name);
        // Compared by bits, so a change of even one ulp in the roll fails.
        EXPECT_EQ(bitsOf(decompose(test.m).roll), test.rollBits);
    }
}

TEST(YawPitchRoll, IdentityOrZeroGiveZerosWithPitchMinusZero) {
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float zero[3][4] = {};
    // Pointers to whole arrays, so that *m still has the float[3][4] type that decompose takes by
    // reference.
    for (const auto* m : {&identity, &zero}) {
        const Angles a = decompose(*m);
        EXPECT_EQ(bitsOf(a.yaw), 0u);
        // The bits of -0.0f. A plain float comparison takes both zeros as equal and would miss a
        // change of sign.
        EXPECT_EQ(bitsOf(a.pitch), 0x80000000u);
        EXPECT_EQ(bitsOf(a.roll), 0u);
    }
}

// The angles of one rotation, and of its linear part with every element multiplied by `factor`.
struct ScaledAngles {
    Angles plain, scaled;
};

// Only the three linear columns are multiplied; the translation in column 3 is copied as it is.
ScaledAngles anglesScaledBy(float factor) {
    float m[3][4];
    composeYPR({0.4f, -0.3f, 1.1f}, m);
    float scaled[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) scaled[r][c] = c < 3 ? factor * m[r][c] : m[r][c];
    return {decompose(m), decompose(scaled)};
}

// A positive factor lengthens the axes without turning them, so the angles may differ only by the
// rounding of the multiplied elements.
TEST(YawPitchRoll, PositiveUniformScaleKeepsTheAngles) {
    const ScaledAngles a = anglesScaledBy(2.5f);
    EXPECT_NEAR(a.scaled.yaw, a.plain.yaw, 1e-6f);
    EXPECT_NEAR(a.scaled.pitch, a.plain.pitch, 1e-6f);
    EXPECT_NEAR(a.scaled.roll, a.plain.roll, 1e-6f);
}

// Negating m[0][2] and m[2][2] turns the yaw measured from them by half a turn, from 0.4 to about
// -2.74, far more than the 1.0 asked for here.
TEST(YawPitchRoll, NegatedLinearPartChangesTheYaw) {
    const ScaledAngles a = anglesScaledBy(-1.0f);
    EXPECT_GT(std::fabs(a.scaled.yaw - a.plain.yaw), 1.0f);
}

// Fixes the direction of each turn: positive yaw takes +Z towards +X, pitch +Y towards +Z, and
// roll +X towards +Y. The last column is composeYPR's default translation.
TEST(YawPitchRoll, EachAngleAloneGivesItsStandardRotation) {
    const float a = 0.6f, c = std::cos(a), s = std::sin(a);
    struct Case {
        const char* name;
        Angles in;
        float expected[3][4];
    };
    const Case cases[] = {
        {"yaw", {a, 0, 0}, {{c, 0, s, 1}, {0, 1, 0, 2}, {-s, 0, c, 3}}},
        {"pitch", {0, a, 0}, {{1, 0, 0, 1}, {0, c, -s, 2}, {0, s, c, 3}}},
        {"roll", {0, 0, a}, {{c, -s, 0, 1}, {s, c, 0, 2}, {0, 0, 1, 3}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        float m[3][4];
        composeYPR(test.in, m);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_NEAR(m[r][col], test.expected[r][col], 1e-6f);
    }
}

// In a full 4x4 product a row's translation is multiplied by zeros of the other factor, and
// infinity times 0 is NaN. A shortcut that left those terms out would give finite elements in row
// 1 and fail here.
TEST(YawPitchRoll, NonFiniteTranslationSpoilsItsOwnRow) {
    float m[3][4];
    composeYPR({0.1f, 0.2f, 0.3f}, m, 1.0f, kInfinity, 3.0f);
    EXPECT_EQ(m[1][3], kInfinity);
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::isnan(m[1][c]));
        EXPECT_TRUE(std::isfinite(m[0][c]));
        EXPECT_TRUE(std::isfinite(m[2][c]));
    }
}

TEST(YawPitchRoll, NaNElementSpoilsOnlyTheAnglesThatReadIt) {
    struct Case {
        int row, column;
        bool yaw, pitch, roll;  // which come out NaN
    };
    // The angles depend on each other in the order yaw, pitch, roll: a NaN at 0,2 reaches yaw and
    // so all three, one at 1,2 starts at pitch, and one at 0,0 touches only roll.
    const Case cases[] = {
        {0, 0, false, false, true}, {1, 2, false, true, true}, {0, 2, true, true, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.row) + "," + std::to_string(test.column));
        float m[3][4];
        composeYPR({0.4f, -0.3f, 1.1f}, m);
        // Set after composing, so that exactly one element is NaN when the matrix is taken apart.
        m[test.row][test.column] = kNaN;
        const Angles a = decompose(m);
        EXPECT_EQ(std::isnan(a.yaw), test.yaw);
        EXPECT_EQ(std::isnan(a.pitch), test.pitch);
        EXPECT_EQ(std::isnan(a.roll), test.roll);
    }
}

// Yaw, pitch and roll are the Euler angles about Z, X and Y, in that order.
constexpr MatrixRotationEulerID kOrderZXY[3] = {EulerRotZ, EulerRotX, EulerRotY};

TEST(YawPitchRoll, ComposingEqualsTheEulerRouteZXY) {
    RandomTransforms random;
    for (int i = 0; i < 5000; ++i) {
        // Up to 10 radians either way is more than a full turn, so angles that need wrapping are
        // compared too.
        const Angles in{random.angle(-10, 10), random.angle(-10, 10), random.angle(-10, 10)};
        const float x = random.offset(), y = random.offset(), z = random.offset();
        float direct[3][4], euler[3][4];
        composeYPR(in, direct, x, y, z);
        // Each angle sits at the index of its axis in kOrderZXY: roll with Z, pitch with X, yaw
        // with Y.
        float angles[3] = {in.roll, in.pitch, in.yaw};
        MatrixRotationEulerID order[3] = {kOrderZXY[0], kOrderZXY[1], kOrderZXY[2]};
        EulerXYZToM34(angles, x, y, z, euler, order);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(sameResult(direct[r][c], euler[r][c]));
    }
}

TEST(YawPitchRoll, DecomposingEqualsTheEulerRouteZXY) {
    RandomTransforms random;
    for (int i = 0; i < 5000; ++i) {
        const Angles in{random.angle(-10, 10), random.angle(-10, 10), random.angle(-10, 10)};
        const float x = random.offset(), y = random.offset(), z = random.offset();
        float direct[3][4];
        composeYPR(in, direct, x, y, z);
        const Angles out = decompose(direct);
        MatrixRotationEulerID order[3] = {kOrderZXY[0], kOrderZXY[1], kOrderZXY[2]};
        float back[3], bx, by, bz;
        M34ToEulerXYZ(back, bx, by, bz, direct, order);
        // back follows the same order, so index 0 is the roll and index 2 the yaw. Bits are
        // compared because both routes must agree exactly, down to the sign of a zero.
        ASSERT_EQ(bitsOf(out.roll), bitsOf(back[0]));
        ASSERT_EQ(bitsOf(out.pitch), bitsOf(back[1]));
        ASSERT_EQ(bitsOf(out.yaw), bitsOf(back[2]));
    }
}

}  // namespace
