// Applying, measuring and removing one rotation about a coordinate axis.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "float_bits.h"
#include "random_transforms.h"

namespace {

using namespace quellmoor::test;

// The upper 3x3 is deliberately no rotation: its rows are not of unit length and it holds no
// zeros, so a wrongly touched element is hard to miss. The last row is the translation (5, 6, 7),
// as row vectors are used.
DirectX::XMMATRIX sampleMatrix() {
    const float e[4][4] = {{0.3f, -0.7f, 0.2f, 0.0f},
                           {0.9f, 0.1f, -0.4f, 0.0f},
                           {-0.2f, 0.5f, 0.8f, 0.0f},
                           {5.0f, 6.0f, 7.0f, 1.0f}};
    return matrixOf(e);
}

// Comparing bits tells +0 from -0 and lets a NaN match itself, neither of which a float comparison
// would do.
void expectSameBits(const DirectX::XMMATRIX& actual, const DirectX::XMMATRIX& expected) {
    const Elements a = elementsOf(actual), b = elementsOf(expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bitsOf(a.e[r][c]), bitsOf(b.e[r][c])) << "X[" << r << "][" << c << "]";
}

// A tolerance of 0 demands equal values but still accepts -0 for +0, which the tests of zero
// angles and half turns rely on. A NaN fails at any tolerance.
void expectNear(const DirectX::XMMATRIX& actual, const float (&expected)[4][4], float tolerance) {
    const Elements a = elementsOf(actual);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.e[r][c], expected[r][c], tolerance) << "X[" << r << "][" << c << "]";
}

TEST(AxisRotations, ValuesThatNameNoAxisChangeNothing) {
    for (int value : {3, 4, -1, 1000, INT_MIN}) {
        SCOPED_TRACE(value);
        const auto id = static_cast<MatrixRotationEulerID>(value);
        DirectX::XMMATRIX M = sampleMatrix();
        float angle = 0.5f;
        RotateMatrix(M, id, angle);
        expectSameBits(M, sampleMatrix());
        EXPECT_EQ(angle, 0.5f);

        // A NaN with a recognisable payload stands in the output, so any write to it would show.
        // It has to be compared by bits, since a NaN is unequal even to itself.
        float measured = floatOf(0x7fc0beefu);
        UnRotateMatrix(M, id, measured);
        expectSameBits(M, sampleMatrix());
        EXPECT_EQ(bitsOf(measured), 0x7fc0beefu);
    }
}

TEST(AxisRotations, QuarterTurnAboutYUsesTheLayersSinCos) {
    DirectX::XMMATRIX M = DirectX::XMMatrixIdentity();
    float angle = kNearestHalfPi;
    RotateMatrix(M, EulerRotY, angle);
    const Elements X = elementsOf(M);
    // A correctly rounded sine this close to a quarter turn would be 1. The exact comparison with
    // 0.99999988 therefore pins the library's own approximation, and switching to another sine or
    // cosine would fail here.
    const float expected[4][4] = {{-1.1920929e-7f, 0, -0.99999988f, 0},
                                  {0, 1, 0, 0},
                                  {0.99999988f, 0, -1.1920929e-7f, 0},
                                  {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(X.e[r][c], expected[r][c]) << r << "," << c;
    EXPECT_EQ(angle, kNearestHalfPi);
}

TEST(AxisRotations, RotateTurnsTheTranslationWithTheAxes) {
    const float e[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    DirectX::XMMATRIX M = matrixOf(e);
    float angle = kNearestHalfPi;
    RotateMatrix(M, EulerRotZ, angle);
    const Elements X = elementsOf(M);
    // With row vectors a quarter turn about Z takes (x, y) to (-y, x), so (5, 6) becomes (-6, 5).
    // The z and w columns lie outside the plane and must stay exact.
    EXPECT_NEAR(X.e[3][0], -6.0f, 1e-5f);
    EXPECT_NEAR(X.e[3][1], 5.0f, 1e-5f);
    EXPECT_EQ(X.e[3][2], 7.0f);
    EXPECT_EQ(X.e[3][3], 1.0f);
}

TEST(AxisRotations, AnglesBeyondAHalfTurnWrap) {
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY}) {
        DirectX::XMMATRIX wrapped = sampleMatrix(), reduced = sampleMatrix();
        // 7 radians is more than a full turn; less 2 pi it is about 0.717, and both angles must
        // give the same matrix within rounding.
        float big = 7.0f, small = 7.0f - 2.0f * kPi;
        RotateMatrix(wrapped, id, big);
        RotateMatrix(reduced, id, small);
        float expected[4][4];
        std::memcpy(expected, elementsOf(reduced).e, sizeof expected);
        expectNear(wrapped, expected, 1e-5f);
    }
}

TEST(AxisRotations, UnRotateXGivesTheNegatedArcTangent) {
    DirectX::XMMATRIX M = DirectX::XMMatrixRotationX(0.3f);
    float angle = 0.0f;
    UnRotateMatrix(M, EulerRotX, angle);
#ifdef _WIN32
    // MinGW-w64's atan2f may be one ulp away from glibc's.
    EXPECT_NEAR(angle, 0.29999998f, 1e-6f);
#else
    // 0.29999998 is the float just below 0.3f, so this pins the rounding of the whole path from
    // matrix to angle.
    EXPECT_EQ(bitsOf(angle), bitsOf(0.29999998f));
#endif
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expectNear(M, identity, 1e-6f);
}

// The scale multiplies both measured elements by 2, which leaves their quotient and so the angle
// unchanged. Removing the turn must then leave 2 on the diagonal instead of normalising it to 1.
TEST(AxisRotations, UnRotateKeepsAUniformScale) {
    DirectX::XMMATRIX M = DirectX::XMMatrixRotationZ(0.7f);
    Elements e = elementsOf(M);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e.e[r][c] *= 2.0f;
    const float translation[4] = {1, 2, 3, 1};
    std::memcpy(e.e[3], translation, sizeof translation);
    M = matrixOf(e.e);

    float angle = 0.0f;
    UnRotateMatrix(M, EulerRotZ, angle);
    EXPECT_NEAR(angle, 0.7f, 1e-7f);
    const Elements X = elementsOf(M);
    // 1.99999988 is the float just below 2, the rounding left by the turn. X[2][2] lies outside
    // the plane of a Z turn and stays exactly 2.
    EXPECT_EQ(X.e[0][0], 1.99999988f);
    EXPECT_EQ(X.e[1][1], 1.99999988f);
    EXPECT_EQ(X.e[2][2], 2.0f);
    EXPECT_NEAR(X.e[0][1], 0.0f, 1e-6f);
    EXPECT_NEAR(X.e[1][0], 0.0f, 1e-6f);
}

// The angle is the arc tangent of first over second, negated for X because an X rotation holds
// minus the sine in X[2][1]. The same two indices name the columns that a turn about this axis
// mixes; the remaining columns stay as they are.
struct MeasuredPairCase {
    MatrixRotationEulerID id;
    int row, first, second;  // the measured element X[row][first] and its partner X[row][second]
};

constexpr MeasuredPairCase kMeasuredPairs[] = {
    {EulerRotX, 2, 1, 2},
    {EulerRotZ, 0, 1, 0},
    {EulerRotY, 2, 0, 2},
};

TEST(AxisRotations, BothMeasuredElementsZeroGiveAZeroAngle) {
    for (const MeasuredPairCase& test : kMeasuredPairs) {
        SCOPED_TRACE(test.id);
        Elements e = elementsOf(sampleMatrix());
        e.e[test.row][test.first] = 0.0f;
        e.e[test.row][test.second] = 0.0f;
        DirectX::XMMATRIX M = matrixOf(e.e);
        float angle = 1.0f;
        UnRotateMatrix(M, test.id, angle);
        EXPECT_EQ(angle, 0.0f);
        // The arc tangent of (+0, +0) is +0, and the negation for X makes it -0. The equality
        // above cannot see that, so the sign is checked by itself.
        EXPECT_EQ(std::signbit(angle), test.id == EulerRotX);
        expectNear(M, e.e, 0.0f);
    }
}

// The sample matrix with its measured pair set to (+0, -0), before and after UnRotateMatrix.
struct PlusMinusZero {
    Elements before;
    DirectX::XMMATRIX after;
    float angle = 0.0f;
};

PlusMinusZero unRotatePlusMinusZero(const MeasuredPairCase& test) {
    PlusMinusZero result;
    result.before = elementsOf(sampleMatrix());
    result.before.e[test.row][test.first] = 0.0f;
    // The sign of this zero alone decides the angle: atan2(+0, +0) is 0, but atan2(+0, -0) is pi.
    result.before.e[test.row][test.second] = -0.0f;
    result.after = matrixOf(result.before.e);
    UnRotateMatrix(result.after, test.id, result.angle);
    return result;
}

TEST(AxisRotations, PlusThenMinusZeroMeasuresAHalfTurn) {
    for (const MeasuredPairCase& test : kMeasuredPairs) {
        SCOPED_TRACE(test.id);
        const PlusMinusZero result = unRotatePlusMinusZero(test);
        EXPECT_EQ(result.angle, test.id == EulerRotX ? -kNearestPi : kNearestPi);
    }
}

TEST(AxisRotations, PlusThenMinusZeroNegatesThePlane) {
    for (const MeasuredPairCase& test : kMeasuredPairs) {
        SCOPED_TRACE(test.id);
        const PlusMinusZero result = unRotatePlusMinusZero(test);
        float expected[4][4];
        std::memcpy(expected, result.before.e, sizeof expected);
        // A half turn has cosine -1 and sine 0, so both plane columns change sign in all four
        // rows, translation included. The zero tolerance below leaves no room for a small sine
        // residue mixing the two columns.
        for (auto& row : expected) {
            row[test.first] = -row[test.first];
            row[test.second] = -row[test.second];
        }
        expectNear(result.after, expected, 0.0f);
    }
    // For X the translation row (5, 6, 7, 1) becomes (5, -6, -7, 1).
    const Elements X = elementsOf(unRotatePlusMinusZero(kMeasuredPairs[0]).after);
    EXPECT_EQ(X.e[3][0], 5.0f);
    EXPECT_EQ(X.e[3][1], -6.0f);
    EXPECT_EQ(X.e[3][2], -7.0f);
}

// The sine and cosine of NaN are NaN and enter both plane columns in all four rows, while columns
// 0 and 3 take no part in an X turn.
TEST(AxisRotations, NaNAngleSpoilsOnlyThePlaneColumns) {
    DirectX::XMMATRIX M = sampleMatrix();
    float angle = kNaN;
    RotateMatrix(M, EulerRotX, angle);
    const Elements before = elementsOf(sampleMatrix()), after = elementsOf(M);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(after.e[r][0], before.e[r][0]);
        EXPECT_TRUE(std::isnan(after.e[r][1]));
        EXPECT_TRUE(std::isnan(after.e[r][2]));
        EXPECT_EQ(after.e[r][3], before.e[r][3]);
    }
}

// One NaN element makes the angle NaN, and turning back by that angle then spreads it through both
// plane columns, even to rows that held ordinary numbers.
TEST(AxisRotations, NaNInAMeasuredElementGivesANaNAngle) {
    for (const MeasuredPairCase& test : kMeasuredPairs) {
        SCOPED_TRACE(test.id);
        Elements e = elementsOf(sampleMatrix());
        e.e[test.row][test.first] = kNaN;
        DirectX::XMMATRIX M = matrixOf(e.e);
        float angle = 0.0f;
        UnRotateMatrix(M, test.id, angle);
        EXPECT_TRUE(std::isnan(angle));
        const Elements X = elementsOf(M);
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(std::isnan(X.e[r][test.first]));
            EXPECT_TRUE(std::isnan(X.e[r][test.second]));
        }
    }
}

// A rotation about another axis (`under`, whose measured pair is (0, positive)), turned by
// `original` about the case's axis and unrotated again into `M` and `measured`.
struct UnRotated {
    // under is the matrix before the turn, and M is what is left once the turn has been applied
    // and removed, so the two should agree within rounding.
    MeasuredPairCase test;
    DirectX::XMMATRIX under, M;
    float original, measured;
};

std::vector<UnRotated> unRotatedTurns() {
    std::vector<UnRotated> turns;
    RandomTransforms random;
    for (int i = 0; i < 500; ++i) {
        for (const MeasuredPairCase& test : kMeasuredPairs) {
            // Staying within a quarter turn keeps the cosine positive. For Z, under is a Y
            // rotation whose row 0 is (cos, 0, -sin), so its measured pair is (0, cos); a negative
            // cosine would shift the measured angle by pi.
            const float other = random.angleInside(kPi / 2);
            DirectX::XMMATRIX A = test.id == EulerRotX ? DirectX::XMMatrixRotationZ(other)
                                                       : DirectX::XMMatrixRotationX(other);
            if (test.id == EulerRotZ) A = DirectX::XMMatrixRotationY(other);
            // The arc tangent answers within half a turn either way, so a larger original would
            // come back wrapped and not match.
            float original = random.angleInside(kPi);
            DirectX::XMMATRIX M = A;
            RotateMatrix(M, test.id, original);

            float measured = 0.0f;
            UnRotateMatrix(M, test.id, measured);
            turns.push_back({test, A, M, original, measured});
        }
    }
    return turns;
}

std::string turnText(const UnRotated& turn) {
    return std::to_string(turn.test.id) + " angle " + describe(turn.original);
}

TEST(AxisRotations, UnRotateRecoversTheAngle) {
    for (UnRotated& turn : unRotatedTurns()) {
        SCOPED_TRACE(turnText(turn));
        EXPECT_NEAR(turn.measured, turn.original, 1e-5f);

        // Rotating back by the written angle restores what was there.
        DirectX::XMMATRIX restored = turn.M;
        RotateMatrix(restored, turn.test.id, turn.measured);
        // This turns under in place to rebuild the matrix as it was before unrotating, which is
        // why the loop takes a non-const reference. The other test calls unRotatedTurns for its
        // own list and is not affected.
        RotateMatrix(turn.under, turn.test.id, turn.original);
        float expected[4][4];
        std::memcpy(expected, elementsOf(turn.under).e, sizeof expected);
        expectNear(restored, expected, 1e-5f);
    }
}

// The angle alone could be right while the matrix was turned the wrong way or by the wrong amount,
// so the remaining matrix is checked against the one that was there before the turn.
TEST(AxisRotations, UnRotateLeavesTheMatrixUnderTheTurn) {
    for (const UnRotated& turn : unRotatedTurns()) {
        SCOPED_TRACE(turnText(turn));
        float expected[4][4];
        std::memcpy(expected, elementsOf(turn.under).e, sizeof expected);
        expectNear(turn.M, expected, 1e-5f);
    }
}

}  // namespace
