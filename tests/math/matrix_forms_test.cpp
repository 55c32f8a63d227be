// M34 and XMMATRIX conversions, and the quaternion of an M34's rotation.
#include <gtest/gtest.h>

#include "float_bits.h"
#include "random_transforms.h"

namespace {

using namespace quellmoor::test;

void fillCounting(float (&m)[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = static_cast<float>(10 * r + c + 1);
}

TEST(MatrixForms, M34ToXMMATRIXTransposesIntoAnAffineMatrix) {
    float m[3][4];
    fillCounting(m);
    const Elements X = elementsOf(M34ToXMMATRIX(m));
    const float expected[4][4] = {{1, 11, 21, 0}, {2, 12, 22, 0}, {3, 13, 23, 0}, {4, 14, 24, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(bitsOf(X.e[r][c]), bitsOf(expected[r][c]));
}

TEST(MatrixForms, XMMATRIXToM34TransposesTheFirstThreeColumns) {
    float e[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e[r][c] = static_cast<float>(10 * r + c + 1);
    float m[3][4];
    XMMATRIXToM34(matrixOf(e), m);
    const float expected[3][4] = {{1, 11, 21, 31}, {2, 12, 22, 32}, {3, 13, 23, 33}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], expected[r][c]);
}

TEST(MatrixForms, SpecialBitsSurviveBothConversions) {
    const std::uint32_t specials[] = {0x80000000u, 0x7fa00001u, 0xffc0beefu, 0x7f800000u};
    for (int slot = 0; slot < 12; ++slot) {
        for (std::uint32_t bits : specials) {
            SCOPED_TRACE("element " + std::to_string(slot) + " bits " + std::to_string(bits));
            float m[3][4];
            fillCounting(m);
            m[slot / 4][slot % 4] = floatOf(bits);
            float back[3][4];
            XMMATRIXToM34(M34ToXMMATRIX(m), back);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(bitsOf(back[r][c]), bitsOf(m[r][c]));
        }
    }
}

struct QuaternionCase {
    const char* name;
    float linear[3][3];
    float expected[4];
};

// The name alone, so the test's name stays the same from one discovery to the next.
void PrintTo(const QuaternionCase& test, std::ostream* out) { *out << test.name; }

class QuaternionCases : public ::testing::TestWithParam<QuaternionCase> {};

TEST_P(QuaternionCases, GivesTheExpectedComponentsBitForBit) {
    const QuaternionCase& test = GetParam();
    float m[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = test.linear[r][c];
        m[r][3] = 100.0f * static_cast<float>(r + 1);  // never read
    }
    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    const float actual[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bitsOf(actual[i]), bitsOf(test.expected[i]))
            << "component " << i << ": " << describe(actual[i]);
    }
}

constexpr float kRootHalf = 0.70710677f;

INSTANTIATE_TEST_SUITE_P(
    MatrixForms, QuaternionCases,
    ::testing::Values(
        QuaternionCase{"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
        QuaternionCase{"halfTurnAboutX", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},
        QuaternionCase{"halfTurnAboutXWithNegativeZero",
                       {{1, 0, 0}, {0, -1, 0}, {0, -0.0f, -1}},
                       {-1, 0, 0, 0}},
        // The half turn about (1, -1, 0)/sqrt(2): the signs of x and y differ.
        QuaternionCase{"halfTurnAboutXMinusY",
                       {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
                       {kRootHalf, -kRootHalf, 0, 0}},
        QuaternionCase{"halfTurnAboutXPlusY",
                       {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                       {kRootHalf, kRootHalf, 0, 0}},
        QuaternionCase{"halfTurnAboutYMinusZ",
                       {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                       {0, kRootHalf, -kRootHalf, 0}},
        QuaternionCase{"halfTurnAboutXMinusZ",
                       {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
                       {kRootHalf, 0, -kRootHalf, 0}},
        QuaternionCase{"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0.5f, 0.5f, 0.5f, 0.5f}},
        QuaternionCase{
            "twiceIdentityKeepsScale", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {0, 0, 0, 1.3228756f}}),
    [](const ::testing::TestParamInfo<QuaternionCase>& info) { return info.param.name; });

TEST(MatrixForms, QuaternionOfAHalfTurnIsItsAxis) {
    RandomTransforms random;
    for (int i = 0; i < 2000; ++i) {
        float n[3];
        random.unitAxis(n);
        float m[3][4] = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = 2.0f * n[r] * n[c] - (r == c ? 1.0f : 0.0f);
        const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
        // The quaternion of a half turn is +-(n, 0).
        const float sign = (q.x * n[0] + q.y * n[1] + q.z * n[2]) < 0.0f ? -1.0f : 1.0f;
        SCOPED_TRACE("axis " + describe(n[0]) + " " + describe(n[1]) + " " + describe(n[2]));
        EXPECT_NEAR(q.x, sign * n[0], 2e-3f);
        EXPECT_NEAR(q.y, sign * n[1], 2e-3f);
        EXPECT_NEAR(q.z, sign * n[2], 2e-3f);
        EXPECT_NEAR(q.w, 0.0f, 2e-3f);
    }
}

TEST(MatrixForms, QuaternionOfARotationAboutXIsHalfTheAngle) {
    for (float theta : {0.3f, -1.2f, 2.9f, -3.0f}) {
        float m[3][4];
        XMMATRIXToM34(DirectX::XMMatrixRotationX(theta), m);
        const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
        EXPECT_NEAR(q.x, std::sin(theta / 2), 1e-6f) << theta;
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
        EXPECT_NEAR(q.w, std::cos(theta / 2), 1e-6f) << theta;
    }
}

TEST(MatrixForms, QuaternionOfNaNOnTheDiagonalIsAllNaN) {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    m[1][1] = kNaN;
    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    for (float component : {q.x, q.y, q.z, q.w}) EXPECT_TRUE(std::isnan(component));
}

TEST(MatrixForms, QuaternionOfNaNOffDiagonalLosesOnlyASign) {
    float half[3][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
    half[1][2] = floatOf(0x7fc00000u);  // positive NaN: the difference m[2][1] - m[1][2] is NaN
    const DirectX::XMFLOAT4 q = M34ToQuaternion(half);
    EXPECT_EQ(std::fabs(q.x), 1.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);
}

}  // namespace
