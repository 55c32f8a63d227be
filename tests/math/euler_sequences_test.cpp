// Composing, taking apart and identifying three-rotation sequences.
#include <gtest/gtest.h>

#include "float_bits.h"
#include "random_transforms.h"

namespace {

using namespace quellmoor::test;

using Order = MatrixRotationEulerID[3];

// EulerXYZToM34 takes its angles and order by non-const reference, so this helper hands it copies;
// callers can pass const arrays or braced lists, and their values stay as they were. The default
// translation 1, 2, 3 differs in each row, so a swapped or dropped element shows up in a
// comparison.
void compose(const float (&angles)[3], const Order& order, float (&m)[3][4], float x = 1.0f,
             float y = 2.0f, float z = 3.0f) {
    float anglesCopy[3] = {angles[0], angles[1], angles[2]};
    Order orderCopy = {order[0], order[1], order[2]};
    EulerXYZToM34(anglesCopy, x, y, z, m, orderCopy);
}

// A tolerance of 0 asks for equal values, though -0.0 still matches 0.0. A NaN on either side
// fails, since no ordered comparison with NaN holds.
void expectMatricesNear(const float (&a)[3][4], const float (&b)[3][4], float tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << "," << c;
}

TEST(EulerSequences, OneAngleAboutEachAxisGivesItsStandardRotation) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    struct Case {
        MatrixRotationEulerID axis;
        float expected[3][4];
    };
    // The translation stands in the fourth column. For 0.5 radians c is about 0.8776 and s about
    // 0.4794, so a turn the other way would miss by about 0.96, far above the tolerance of 1e-6.
    const Case cases[] = {
        {EulerRotX, {{1, 0, 0, 1}, {0, c, -s, 2}, {0, s, c, 3}}},
        {EulerRotZ, {{c, -s, 0, 1}, {s, c, 0, 2}, {0, 0, 1, 3}}},
        {EulerRotY, {{c, 0, s, 1}, {0, 1, 0, 2}, {-s, 0, c, 3}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.axis);
        float m[3][4];
        compose({0.5f, 0.0f, 0.0f}, {test.axis, EulerRotNone, EulerRotNone}, m);
        expectMatricesNear(m, test.expected, 1e-6f);
    }
}

TEST(EulerSequences, OrderNamingNoAxisGivesTheTranslationAlone) {
    for (int value : {3, 7, -2}) {
        const auto none = static_cast<MatrixRotationEulerID>(value);
        float angles[3] = {0.4f, kNaN, 9.0f};
        MatrixRotationEulerID order[3] = {none, none, none};
        float m[3][4];
        // Called directly and not through compose(), which would pass a copy and hide a write to
        // the angles. The NaN would spread to the matrix if an angle without an axis were still
        // used.
        EulerXYZToM34(angles, 1.0f, 2.0f, 3.0f, m, order);
        const float expected[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
        expectMatricesNear(m, expected, 0.0f);
        EXPECT_EQ(angles[0], 0.4f);
        EXPECT_TRUE(std::isnan(angles[1]));
    }
}

TEST(EulerSequences, NonFiniteTranslationSpoilsItsOwnRowOnly) {
    for (float bad : {kNaN, kInfinity}) {
        float m[3][4];
        compose({0.3f, 0.2f, 0.1f}, {EulerRotZ, EulerRotX, EulerRotY}, m, bad, 2.0f, 3.0f);
        EXPECT_EQ(bitsOf(m[0][3]), bitsOf(bad));
        for (int c = 0; c < 3; ++c) {
            // The first row turns to NaN for an infinite x as well, the usual result of infinity
            // times zero inside a matrix product. The other rows take y and z, which are finite
            // here.
            EXPECT_TRUE(std::isnan(m[0][c]));
            EXPECT_TRUE(std::isfinite(m[1][c]));
            EXPECT_TRUE(std::isfinite(m[2][c]));
        }
    }
}

TEST(EulerSequences, NegativeZeroTranslationComesBackAsPlusZero) {
    float m[3][4];
    compose({0.3f, 0.2f, 0.1f}, {EulerRotZ, EulerRotX, EulerRotY}, m, -0.0f, -0.0f, 5.0f);
    float angles[3], x, y, z;
    Order order = {EulerRotZ, EulerRotX, EulerRotY};
    M34ToEulerXYZ(angles, x, y, z, m, order);
    // -0.0 == 0.0 is true, so the bits have to tell the two apart: 0 is plus zero, 0x80000000
    // would be minus zero. Adding +0.0 to -0.0 gives +0.0, which is how a sum of products loses
    // the sign.
    EXPECT_EQ(bitsOf(x), 0u);
    EXPECT_EQ(bitsOf(y), 0u);
    EXPECT_EQ(z, 5.0f);
}

struct RoundTripCase {
    const char* name;
    MatrixRotationEulerID order[3];
    float halfWidths[3];  // each angle drawn from the open range (-w, w)
};

// The name alone, so the test's name stays the same from one discovery to the next.
void PrintTo(const RoundTripCase& test, std::ostream* out) { *out << test.name; }

class EulerSequencesTable : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EulerSequencesTable, DecomposingGivesBackUniqueAngles) {
    const RoundTripCase& test = GetParam();
    RandomTransforms random;
    for (int i = 0; i < 1000; ++i) {
        const float angles[3] = {random.angleInside(test.halfWidths[0]),
                                 random.angleInside(test.halfWidths[1]),
                                 random.angleInside(test.halfWidths[2])};
        const float x = random.offset(), y = random.offset(), z = random.offset();
        float m[3][4];
        compose(angles, test.order, m, x, y, z);

        float back[3] = {0, 0, 0}, bx, by, bz;
        Order order = {test.order[0], test.order[1], test.order[2]};
        M34ToEulerXYZ(back, bx, by, bz, m, order);
        SCOPED_TRACE(describe(angles[0]) + " " + describe(angles[1]) + " " + describe(angles[2]));
        // The bound is looser than the 1e-6 used elsewhere: as a middle angle nears a quarter
        // turn, its cosine nears zero and the elements that carry the other two angles shrink with
        // it, so rounding weighs more.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], angles[k], 1e-4f) << "angle " << k;
        // Compared with the matrix and not with x, y and z, so this checks that decomposing reads
        // the fourth column exactly, whatever composing did to it.
        EXPECT_EQ(bx, m[0][3]);
        EXPECT_EQ(by, m[1][3]);
        EXPECT_EQ(bz, m[2][3]);
    }
}

// Turns about three different axes repeat: (a, b, c) and (a + pi, pi - b, c + pi) give the same
// rotation. Keeping the middle angle within a quarter turn leaves one of the two; a middle angle
// of 2.0, for example, has a twin at about 1.14.
constexpr float kHalf = kPi / 2;

INSTANTIATE_TEST_SUITE_P(
    RoundTrips, EulerSequencesTable,
    ::testing::Values(
        RoundTripCase{"ZXY", {EulerRotZ, EulerRotX, EulerRotY}, {kPi, kHalf, kPi}},
        RoundTripCase{"ZYX", {EulerRotZ, EulerRotY, EulerRotX}, {kPi, kHalf, kPi}},
        RoundTripCase{"XYZ", {EulerRotX, EulerRotY, EulerRotZ}, {kHalf, kHalf, kPi}},
        // Orders that come back only with their first angle zero:
        RoundTripCase{"XZYFirstZero", {EulerRotX, EulerRotZ, EulerRotY}, {0, kPi, kPi}},
        RoundTripCase{"YXZFirstZero", {EulerRotY, EulerRotX, EulerRotZ}, {0, kPi, kPi}},
        RoundTripCase{"YZXFirstZero", {EulerRotY, EulerRotZ, EulerRotX}, {0, kPi, kPi}},
        RoundTripCase{"YZXMiddleZero", {EulerRotY, EulerRotZ, EulerRotX}, {kHalf, 0, kPi}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(EulerSequences, SomeOrdersRecomposeToAnotherMatrix) {
    // The angle of an axis is measured from the same elements wherever it stands in the order.
    const float angles[3] = {0.5f, 0.25f, -0.75f};
    // The same axis order as XZYFirstZero above, but with a first angle of 0.5 and not zero, so
    // the angles read back describe another rotation.
    const Order order = {EulerRotX, EulerRotZ, EulerRotY};
    float m[3][4];
    compose(angles, order, m);
    float back[3], x, y, z;
    Order orderCopy = {order[0], order[1], order[2]};
    M34ToEulerXYZ(back, x, y, z, m, orderCopy);
    float again[3][4];
    compose(back, order, again);
    float largest = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(again[r][c] - m[r][c]));
    EXPECT_GT(largest, 1e-2f);
}

TEST(EulerSequences, DecomposingTheIdentityGivesNegativeZeroForX) {
    const float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // The 9s show that each angle is written, even where the result is zero.
    float angles[3] = {9, 9, 9}, x, y, z;
    Order order = {EulerRotX, EulerRotY, EulerRotZ};
    M34ToEulerXYZ(angles, x, y, z, m, order);
    EXPECT_EQ(bitsOf(angles[0]), 0x80000000u);
    EXPECT_EQ(bitsOf(angles[1]), 0u);
    EXPECT_EQ(bitsOf(angles[2]), 0u);
}

TEST(EulerSequences, DecomposingLeavesTheAngleOfANoneEntryAsItWas) {
    float m[3][4];
    compose({0.3f, 0.0f, -0.2f}, {EulerRotZ, EulerRotNone, EulerRotY}, m, 4, 5, 6);
    // 42 sits in the slot of the none entry, and an exact match afterwards shows that decomposing
    // skipped it. The zeros in the other two slots are overwritten.
    float angles[3] = {0, 42.0f, 0}, x, y, z;
    Order order = {EulerRotZ, EulerRotNone, EulerRotY};
    M34ToEulerXYZ(angles, x, y, z, m, order);
    EXPECT_NEAR(angles[0], 0.3f, 1e-6f);
    EXPECT_EQ(angles[1], 42.0f);
    EXPECT_NEAR(angles[2], -0.2f, 1e-6f);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(z, 6.0f);
}

struct IdentifyCase {
    const char* name;
    float m[3][4];
    float tolerance;
    bool found;
    int expected[3];
};

// The table pins how IdentifyM34 judges a matrix. The bound is inclusive, as the exact identity
// passes with tolerance 0. Diagonals of 2 or 0 are off by 1 from the identity, so they pass at
// 1.0, and the 2s fail at 0.5. A NaN in the block fails even at 1.0, while one in the translation
// goes unnoticed. At tolerance 0, an element [0][1] of 0.5 changes nothing, but 0.5 in [0][2],
// [1][0] or [1][2] leads to another order.
constexpr IdentifyCase kIdentifyCases[] = {
    {"identityToleranceZero", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0.0f, true, {0, 1, 2}},
    {"identityToleranceMinusZero",
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     -0.0f,
     true,
     {0, 1, 2}},
    {"identityNegativeTolerance", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, -1e-9f, false, {}},
    {"halfTurnAboutX", {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}, 0.0f, true, {0, 1, 2}},
    {"halfTurnAboutY", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}}, 0.0f, true, {0, 1, 2}},
    {"halfTurnAboutZ", {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}, 0.0f, true, {0, 1, 2}},
    {"offDiagonal02", {{1, 0, 0.5f, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0.0f, true, {0, 1, 3}},
    {"offDiagonal10", {{1, 0, 0, 0}, {0.5f, 1, 0, 0}, {0, 0, 1, 0}}, 0.0f, true, {0, 2, 3}},
    {"offDiagonal12", {{1, 0, 0, 0}, {0, 1, 0.5f, 0}, {0, 0, 1, 0}}, 0.0f, true, {1, 2, 3}},
    {"offDiagonal01NotTested",
     {{1, 0.5f, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     0.0f,
     true,
     {0, 1, 2}},
    {"reflection", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}}, 1e-6f, false, {}},
    {"nanInTheBlock", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, kNaN, 1, 0}}, 1.0f, false, {}},
    {"nanInTheTranslation", {{1, 0, 0, kNaN}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 1.0f, true, {0, 1, 2}},
    {"twiceIdentityTightTolerance", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, 0.5f, false, {}},
    {"twiceIdentityWideTolerance",
     {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}},
     1.0f,
     true,
     {0, 1, 2}},
    {"zeroWideTolerance", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1.0f, true, {0, 1, 2}},
};

// IdentifyM34 on a case, over an order and axes preset to values it must overwrite or keep.
struct Identified {
    // Outside the 0 to 3 that the table expects, so an entry left alone can't pass for a stored
    // one.
    static constexpr auto kUnset = static_cast<MatrixRotationEulerID>(-7);
    MatrixRotationEulerID order[3] = {kUnset, kUnset, kUnset};
    MatrixRotationAxisID axes[3] = {static_cast<MatrixRotationAxisID>(11), AxisY,
                                    static_cast<MatrixRotationAxisID>(-5)};

    // The member presets are in place before this body runs, so IdentifyM34 meets them on entry.
    explicit Identified(const IdentifyCase& test) {
        IdentifyM34(test.m, order, axes, test.tolerance);
    }
};

TEST(EulerSequences, IdentifyStoresTheFirstPassingOrderOrNothing) {
    for (const IdentifyCase& test : kIdentifyCases) {
        SCOPED_TRACE(test.name);
        const Identified result(test);
        // On a miss all three entries must still be unset, so a partly written order fails too.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(result.order[i], test.found ? test.expected[i] : -7);
    }
}

TEST(EulerSequences, IdentifyLeavesTheAxesAsTheyWere) {
    for (const IdentifyCase& test : kIdentifyCases) {
        SCOPED_TRACE(test.name);
        const Identified result(test);
        EXPECT_EQ(result.axes[0], 11);
        EXPECT_EQ(result.axes[1], AxisY);
        EXPECT_EQ(result.axes[2], -5);
    }
}

TEST(EulerSequences, IdentifyOfAGeneralRotationGivesXYZ) {
    const float angles[3] = {0.5f, 0.25f, -0.75f};
    const MatrixRotationEulerID X = EulerRotX, Y = EulerRotY, Z = EulerRotZ;
    const MatrixRotationEulerID orders[6][3] = {{X, Y, Z}, {X, Z, Y}, {Y, X, Z},
                                                {Y, Z, X}, {Z, X, Y}, {Z, Y, X}};
    // The order used for composing is not recovered: all six give matrices that are identified as
    // X, Y, Z. The none presets below make a miss visible.
    for (const auto& order : orders) {
        float m[3][4];
        compose(angles, order, m);
        MatrixRotationEulerID found[3] = {EulerRotNone, EulerRotNone, EulerRotNone};
        MatrixRotationAxisID axes[3] = {};
        IdentifyM34(m, found, axes, 1e-6f);
        EXPECT_EQ(found[0], EulerRotX);
        EXPECT_EQ(found[1], EulerRotY);
        EXPECT_EQ(found[2], EulerRotZ);
    }
}

TEST(EulerSequences, IdentifyOfOneAxisTurnStopsAtTheFirstOrder) {
    for (MatrixRotationEulerID axis : {EulerRotX, EulerRotY, EulerRotZ}) {
        float m[3][4];
        compose({0.8f, 0.0f, 0.0f}, {axis, EulerRotNone, EulerRotNone}, m);
        MatrixRotationEulerID found[3] = {EulerRotNone, EulerRotNone, EulerRotNone};
        MatrixRotationAxisID axes[3] = {};
        IdentifyM34(m, found, axes, 1e-6f);
        // A turn about one axis fits several orders, and X, Z, Y is stored whichever axis it was;
        // the general rotation above gives X, Y, Z instead.
        EXPECT_EQ(found[0], EulerRotX) << axis;
        EXPECT_EQ(found[1], EulerRotZ) << axis;
        EXPECT_EQ(found[2], EulerRotY) << axis;
    }
}

}  // namespace
