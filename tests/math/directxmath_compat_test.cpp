// The compatible DirectXMath layer: the conversions, associations and layouts its results rest on.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "float_bits.h"

namespace {

using namespace quellmoor::test;

#if QUELLMOOR_DIRECTXMATH_COMPAT
struct TruncationCase {
    float value;
    int expected;
};

// The trace names the input value, since a failed comparison shows only the two integers.
void expectTruncations(const std::vector<TruncationCase>& cases) {
    for (const TruncationCase& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(DirectX::compat_detail::truncateToInt(c.value), c.expected);
    }
}

TEST(DirectXMathCompat, TruncationRoundsTowardZero) {
    // 2147483520 is 2^31 - 128, the largest float that still fits an int, as floats of that size
    // are 128 apart.
    expectTruncations({
        {2.7f, 2},
        {-2.7f, -2},
        {-0.0f, 0},
        {2147483520.0f, 2147483520},
    });
}

TEST(DirectXMathCompat, TruncationGivesIntMinWhereX86Does) {
    // The first value is INT_MIN itself and converts exactly. The others have no int result:
    // 2147483648.0f is already one above INT_MAX. A plain cast of those would be undefined in C++,
    // so the function has to handle them itself.
    expectTruncations({
        {-2147483648.0f, INT_MIN},
        {2147483648.0f, INT_MIN},
        {-3.0e9f, INT_MIN},
        {kInfinity, INT_MIN},
        {-kInfinity, INT_MIN},
        {kNaN, INT_MIN},
    });
}
#endif

TEST(DirectXMathCompat, SinCosOfNonFiniteAnglesIsNotFinite) {
    for (float angle : {kNaN, kInfinity, -kInfinity}) {
        // Starting from finite zeros means that a call which wrote nothing would fail the checks.
        float s = 0.0f, c = 0.0f;
        DirectX::XMScalarSinCos(&s, &c, angle);
        EXPECT_FALSE(std::isfinite(s)) << describe(angle);
        EXPECT_FALSE(std::isfinite(c)) << describe(angle);
    }
}

TEST(DirectXMathCompat, SinCosNearAQuarterTurnIsThePolynomial) {
    float s, c;
    DirectX::XMScalarSinCos(&s, &c, kNearestHalfPi);
    // The expected sine is 1 - 2^-23, two floats below 1, and the cosine is -2^-23. A more exact
    // sine would round to 1, so swapping in another sine routine can break this test.
    EXPECT_EQ(bitsOf(s), bitsOf(0.99999988f));
    EXPECT_EQ(bitsOf(c), bitsOf(-1.1920929e-7f));
}

TEST(DirectXMathCompat, SinCosNearAHalfTurnIsThePolynomial) {
    float s, c;
    DirectX::XMScalarSinCos(&s, &c, kNearestPi);
    // Comparing bits requires a positive zero; -0.0f would fail.
    EXPECT_EQ(bitsOf(s), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(c), bitsOf(-1.0f));
}

TEST(DirectXMathCompat, MultiplySumsXZTermsBeforeYWTerms) {
    // Row (1, 1, 1, 0): (1e8 + -1e8) + (1 + 0) is 1; any other association loses the 1.
    const float a[4][4] = {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    // Column 0 supplies the terms 1e8, 1, -1e8 and 0. Summed from left to right, 1e8 + 1 rounds
    // back to 1e8, because floats there are 8 apart, and the total would be 0.
    const float b[4][4] = {{1e8f, 0, 0, 0}, {1, 0, 0, 0}, {-1e8f, 0, 0, 0}, {0, 0, 0, 0}};
    const Elements product = elementsOf(DirectX::XMMatrixMultiply(matrixOf(a), matrixOf(b)));
    EXPECT_EQ(product.e[0][0], 1.0f);
}

TEST(DirectXMathCompat, BuiltMatricesHaveTheDocumentedRows) {
    const float angle = 0.8f;
    float s, c;
    // The expected rows use the library's own sine and cosine, so the rotation builders must match
    // them exactly, with no tolerance.
    DirectX::XMScalarSinCos(&s, &c, angle);
    struct Case {
        const char* name;
        DirectX::XMMATRIX matrix;
        float rows[4][4];
    };
    // The rows follow the row vector convention: the translation sits in the fourth row, and the
    // rotation about X has +s in row 1 and -s in row 2.
    const Case cases[] = {
        {"X",
         DirectX::XMMatrixRotationX(angle),
         {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}},
        {"Y",
         DirectX::XMMatrixRotationY(angle),
         {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}},
        {"Z",
         DirectX::XMMatrixRotationZ(angle),
         {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"T",
         DirectX::XMMatrixTranslation(5, 6, 7),
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}},
        {"I",
         DirectX::XMMatrixIdentity(),
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Elements actual = elementsOf(test.matrix);
        // Values are compared here and not bits, so a zero of either sign is accepted.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_EQ(actual.e[r][col], test.rows[r][col]);
    }
}

TEST(DirectXMathCompat, MatrixHasTheLayoutOfSixteenAlignedFloats) {
    // Sixteen floats make 64 bytes, so the matrix has no room for padding or extra members.
    EXPECT_EQ(sizeof(DirectX::XMMATRIX), 16 * sizeof(float));
    EXPECT_EQ(alignof(DirectX::XMMATRIX), 16u);
    EXPECT_EQ(sizeof(DirectX::XMFLOAT4), 4 * sizeof(float));
    const DirectX::XMFLOAT4 q(1, 2, 3, 4);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 4.0f);
}

}  // namespace
