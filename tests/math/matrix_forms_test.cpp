// M34 and XMMATRIX conversions, and the quaternion of an M34's rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "float_bits.h"
#include "full_product_reference.h"
#include "quaternion_reference.h"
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

class MatrixFormsTable : public ::testing::TestWithParam<QuaternionCase> {};

void expectComponents(const DirectX::XMFLOAT4& q, const float (&expected)[4]) {
    const float actual[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bitsOf(actual[i]), bitsOf(expected[i]))
            << "component " << i << ": " << describe(actual[i]);
    }
}

void m34Of(const float (&linear)[3][3], float (&m)[3][4]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = linear[r][c];
        m[r][3] = 100.0f * static_cast<float>(r + 1);  // never read
    }
}

TEST_P(MatrixFormsTable, QuaternionHasTheExpectedComponentsBitForBit) {
    float m[3][4];
    m34Of(GetParam().linear, m);
    expectComponents(M34ToQuaternion(m), GetParam().expected);
}

// The bit-for-bit comparisons elsewhere take this reference as their yardstick.
TEST_P(MatrixFormsTable, QuaternionReferenceHasThemToo) {
    float m[3][4];
    m34Of(GetParam().linear, m);
    expectComponents(quaternion_reference::fromDiagonalSums(m), GetParam().expected);
}

constexpr float kRootHalf = 0.70710677f;
constexpr float kPositiveNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Quaternions, MatrixFormsTable,
    ::testing::Values(
        QuaternionCase{"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
        // A zero component keeps the zero sign of its difference, m[1][0] - m[0][1] here.
        QuaternionCase{"identityWithANegativeZeroDifference",
                       {{1, 0, 0}, {-0.0f, 1, 0}, {0, 0, 1}},
                       {0, 0, -0.0f, 1}},
        QuaternionCase{"halfTurnAboutX", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},
        QuaternionCase{"halfTurnAboutXWithNegativeZero",
                       {{1, 0, 0}, {0, -1, 0}, {0, -0.0f, -1}},
                       {-1, 0, 0, 0}},
        // The half turn about (1, -1, 0)/sqrt(2): the signs of x and y differ.
        QuaternionCase{"halfTurnAboutXMinusY",
                       {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
                       {kRootHalf, -kRootHalf, 0, 0}},
        // The largest component, x on the tie, takes -0's sign and y follows it: the same turn.
        QuaternionCase{"halfTurnAboutXMinusYFromANegativeZero",
                       {{0, -1, 0}, {-1, 0, 0}, {0, -0.0f, -1}},
                       {-kRootHalf, kRootHalf, 0, 0}},
        QuaternionCase{"halfTurnAboutXPlusY",
                       {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                       {kRootHalf, kRootHalf, 0, 0}},
        QuaternionCase{"halfTurnAboutYMinusZ",
                       {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                       {0, kRootHalf, -kRootHalf, 0}},
        QuaternionCase{"halfTurnAboutXMinusZ",
                       {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
                       {kRootHalf, 0, -kRootHalf, 0}},
        // The half turn about (0.6, -0.8, 0): y is the largest and x follows it.
        QuaternionCase{"halfTurnWhereYIsTheLargest",
                       {{-0.28f, -0.96f, 0}, {-0.96f, 0.28f, 0}, {0, 0, -1}},
                       {-0.600000024f, 0.800000012f, 0, 0}},
        // A zero pair sum tells nothing: y keeps the sign of its difference m[0][2] - m[2][0],
        // -0, whatever the zero sum's sign or a NaN in its place.
        QuaternionCase{"zeroPairSumLeavesTheDifferencesSign",
                       {{0, 0, -0.0f}, {0, 0, 0}, {0, 0, -1}},
                       {kRootHalf, -kRootHalf, 0, 0}},
        QuaternionCase{"negativeZeroPairSumLeavesTheDifferencesSign",
                       {{0, -0.0f, -0.0f}, {-0.0f, 0, 0}, {0, 0, -1}},
                       {kRootHalf, -kRootHalf, 0, 0}},
        QuaternionCase{"nanPairSumLeavesTheDifferencesSign",
                       {{0, 0, -0.0f}, {kPositiveNaN, 0, 0}, {0, 0, -1}},
                       {kRootHalf, -kRootHalf, 0, 0}},
        // Any exact zero difference takes the pair sum's word, not only at a half turn: y's
        // difference is -0, its pair sum with x 0.3.
        QuaternionCase{"zeroDifferenceAwayFromAHalfTurn",
                       {{0.5f, 0.2f, -0.0f}, {0.1f, 0.5f, 0.3f}, {0, 0.3f, 0.2f}},
                       {0.44721359f, 0.44721359f, -0.223606795f, 0.741619885f}},
        QuaternionCase{"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0.5f, 0.5f, 0.5f, 0.5f}},
        QuaternionCase{
            "twiceIdentityKeepsScale", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {0, 0, 0, 1.3228756f}}),
    [](const ::testing::TestParamInfo<QuaternionCase>& info) { return info.param.name; });

// The documented sums lose up to 0.5 * sqrt(3 roundings of sums up to 4), about 4e-4, on a
// component near zero, the root of a small sum carrying its float error; 3.7e-4 the most seen.
constexpr double kShepperdTolerance = 1e-3;

// Against the rotation's own quaternion by Shepperd's method, in double precision.
void expectTheRotationsQuaternion(const float (&m)[3][4], const std::string& what) {
    const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
    const quaternion_reference::Quaternion own = quaternion_reference::ofRotation(m);
    // q and -q are the same rotation; w >= 0 in both fixes the sign everywhere but at a half turn.
    const double dot = q.x * own.x + q.y * own.y + q.z * own.z + q.w * own.w;
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    SCOPED_TRACE(what + ": got " + describe(q.x) + " " + describe(q.y) + " " + describe(q.z) + " " +
                 describe(q.w));
    EXPECT_NEAR(q.x, sign * own.x, kShepperdTolerance);
    EXPECT_NEAR(q.y, sign * own.y, kShepperdTolerance);
    EXPECT_NEAR(q.z, sign * own.z, kShepperdTolerance);
    EXPECT_NEAR(q.w, sign * own.w, kShepperdTolerance);
}

// cos(a)·I + sin(a)·[n]x + (1 - cos(a))·n·nT, the turn by a about the unit axis n.
void turnAbout(const float (&n)[3], float angle, float (&m)[3][4]) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float crossProduct[3][3] = {{0, -n[2], n[1]}, {n[2], 0, -n[0]}, {-n[1], n[0], 0}};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            m[r][k] = t * n[r] * n[k] + s * crossProduct[r][k] + (r == k ? c : 0.0f);
        m[r][3] = 0.0f;
    }
}

TEST(MatrixForms, QuaternionIsTheRotationsOwnUpToFloatError) {
    RandomTransforms random;
    for (int i = 0; i < 2000; ++i) {
        float n[3];
        random.unitAxis(n);
        float m[3][4];
        const float anyAngle = random.angleInside(kPi);
        turnAbout(n, anyAngle, m);
        expectTheRotationsQuaternion(m, "a turn by " + describe(anyAngle));
        const float nearHalfTurn = std::copysign(kPi - random.angle(1e-3f, 1e-2f), anyAngle);
        turnAbout(n, nearHalfTurn, m);
        expectTheRotationsQuaternion(m, "a turn by " + describe(nearHalfTurn));
        // The exact half turn 2·n·nT - I: every difference is zero.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = 2.0f * n[r] * n[c] - (r == c ? 1.0f : 0.0f);
        expectTheRotationsQuaternion(m, "a half turn");
        float angles[3] = {random.angle(-kPi, kPi), random.angleInside(kPi / 2),
                           random.angle(-kPi, kPi)};
        MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
        EulerXYZToM34(angles, 0, 0, 0, m, order);
        expectTheRotationsQuaternion(m, "an Euler sequence");
    }
    // Half turns and quarter turns about the axes and their diagonals, zeros of either sign.
    const float turns[] = {kPi, -kPi, kPi / 2, -kPi / 2};
    const float axes[][3] = {{1, 0, 0},
                             {0, 1, 0},
                             {0, 0, 1},
                             {kRootHalf, kRootHalf, 0},
                             {kRootHalf, -kRootHalf, 0},
                             {0, kRootHalf, -kRootHalf},
                             {-kRootHalf, 0, kRootHalf}};
    for (const auto& axis : axes) {
        for (float turn : turns) {
            float m[3][4];
            turnAbout(axis, turn, m);
            expectTheRotationsQuaternion(m, "a turn by " + describe(turn) + " about an axis");
        }
    }
}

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
