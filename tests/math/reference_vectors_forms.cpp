// The reference lines of the sine and cosine, the product, the two conversions and the
// quaternion.
#include "quaternion_reference.h"
#include "reference_vectors_support.h"

namespace quellmoor::reference_vectors {
namespace {

// Computes the expected results of the sine and cosine, matrix product, conversion and quaternion
// tests and writes them as text lines. A small helper runs one case and builds one Line, inputs
// before expected() and results after it, and the write functions feed those helpers chosen edge
// cases first and seeded random cases after. The quaternion results come from
// quaternion_reference, the conversions from full_product, the rest straight from DirectXMath. One
// Draws is passed through all the write functions, so adding, removing or reordering a draw
// changes the random cases that follow it.
void sineCosine(Writer& out, float angle) {
    float s, c;
    DirectX::XMScalarSinCos(&s, &c, angle);
    out.line(Line("sincos").add(angle).expected().nanSignsFixed(true).add(s).add(c));
}

}  // namespace

void writeSinesCosines(Writer& out, Draws& draw) {
    sineCosine(out, 0.0f);
    sineCosine(out, -0.0f);
    // Every multiple of a quarter turn up to two turns either way, and its neighbours.
    for (int quarter = -8; quarter <= 8; ++quarter) {
        // Both zeros are already written above; the other 16 quarters give five lines each, 80 in
        // all.
        if (quarter == 0) continue;
        // The multiple is taken in double and rounded to float once, so an error in a float
        // quarter turn is not multiplied by up to 8.
        const float turn = static_cast<float>(quarter * (3.14159265358979 / 2));
        for (int step = -2; step <= 2; ++step) sineCosine(out, stepped(turn, step));
    }
    for (float angle : kSpecialValues) sineCosine(out, angle);
    // Either side of a quarter turn's fold, NaNs of either sign and with payloads, angles far out.
    const float nearFolds[] = {7.0f, 7.0f - 2 * kPi, -7.0f, 0.3f, 0.7f, -0.3f, 4.0f, -4.0f, -2.0f};
    // 0x7fa00001 has a clear sign bit and a clear quiet bit, so it is a signalling NaN; 0xffc0beef
    // is a negative quiet NaN whose low bits are a payload.
    const float nans[] = {-kNaN, floatOf(0x7fa00001u), floatOf(0xffc0beefu)};
    const float farOut[] = {100.0f, -100.0f, 1000.0f, 12345.678f, 1e6f,  -1e6f, 1e7f,  16777216.0f,
                            1e9f,   -1e9f,   2e10f,   -2e10f,     1e20f, 1e30f, -1e30f};
    for (float angle : nearFolds) sineCosine(out, angle);
    for (float angle : nans) sineCosine(out, angle);
    for (float angle : farOut) sineCosine(out, angle);
    // Where the reduction's quotient leaves the range of a 32-bit integer: 2^31 turns.
    const float limit = static_cast<float>(2147483648.0 * 2 * 3.14159265358979);
    for (int step = -2; step <= 2; ++step) {
        sineCosine(out, stepped(limit, step));
        // Negating after stepping gives the same five magnitudes below zero, ten lines in all
        // around the limit.
        sineCosine(out, -stepped(limit, step));
    }
    // Angles across five turns each way, one a stratum.
    const int strata = 385;
    // 40.0 makes the division a double one, so each stratum is about 0.104 wide: i = 0 draws from
    // -20 to about -19.896, i = 384 from about 19.896 to 20.
    for (int i = 0; i < strata; ++i) {
        const double low = -20.0 + 40.0 * i / strata;
        sineCosine(out, draw.between(low, low + 40.0 / strata));
    }
}

namespace {

// The order of A and B matters, as a matrix product does not commute. NaN signs are not marked as
// fixed here: a NaN born of infinity times zero, or one of two meeting in a sum, gets its sign
// from the processor and the operand order.
void product(Writer& out, const Matrix& A, const Matrix& B) {
    out.line(Line("mul").add(A).add(B).expected().add(
        DirectX::XMMatrixMultiply(matrixOf(A), matrixOf(B))));
}

}  // namespace

void writeProducts(Writer& out, Draws& draw) {
    Matrix I, C, D, Z, N, S, O, big, tiny;
    identity(I);
    counting(C);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Halves and whole numbers from -3 (row 0, column 3) to 1.5 (row 3, column 0), exact
            // in float.
            D[r][c] = 0.5f * static_cast<float>(r) - static_cast<float>(c);
            Z[r][c] = 0.0f;
            N[r][c] = -0.0f;
            O[r][c] = 1.0f;
        }
    identity(S);
    S[0][0] = kInfinity;
    S[1][1] = -kInfinity;
    S[2][2] = kNaN;
    identity(big);
    // 3e38 squared is past the largest float, about 3.4e38, so the product overflows to infinity.
    big[0][0] = big[0][1] = 3e38f;
    identity(tiny);
    // 1e-30 squared is 1e-60, which underflows to zero, while 1e-20 squared in the last element is
    // 1e-40, still a subnormal float.
    tiny[0][0] = tiny[1][1] = 1e-30f;
    tiny[2][2] = kSmallestSubnormal;
    tiny[3][3] = 1e-20f;
    Matrix withNaN;
    counting(withNaN);
    withNaN[1][1] = withNaN[2][2] = kNaN;
    // Sums whose association decides the result: (x + z) + (y + w).
    Matrix cancelXZ = {{1e8f, 1e8f, 1, -1}, {1, 1, 1, 1}, {-1e8f, -1e8f, 1, 1}, {1, 1, 1, 1}};
    // With a row of ones, column 0 sums 1e8, -1e8, 1 and 1. Floats near 1e8 are 8 apart, so (1e8 +
    // 1) + (-1e8 + 1) gives 0, where adding from left to right would give 2.
    Matrix cancelXY = {{1e8f, 1, 1, 1}, {-1e8f, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    Matrix cancelYW = {{1, 3e7f, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, -3e7f, 1, 1}};

    product(out, I, I);
    product(out, C, I);
    product(out, I, C);
    product(out, C, D);
    product(out, O, cancelXZ);
    product(out, O, cancelXY);
    product(out, O, cancelYW);
    product(out, Z, S);
    product(out, N, N);
    product(out, N, I);
    product(out, I, N);
    product(out, S, S);
    product(out, I, S);
    product(out, withNaN, I);
    product(out, I, withNaN);
    product(out, big, big);
    product(out, tiny, tiny);
    for (int i = 0; i < 45; ++i) {
        Matrix A, B;
        draw.fill(A);
        draw.fill(B);
        product(out, A, B);
    }
}

void writeConversions(Writer& out, Draws& draw) {
    Matrix C;
    counting(C);
    M34 countingM34;
    // Copies 48 bytes, the first three rows of C; the row 13 to 16 places in has no place in an
    // M34.
    std::memcpy(countingM34, C, sizeof countingM34);
    auto toRows = [&](const M34& m) {
        out.line(
            Line("m2x").add(m).expected().nanSignsFixed(true).add(full_product::M34ToXMMATRIX(m)));
    };
    auto toM34 = [&](const Matrix& e) {
        M34 m;
        full_product::XMMATRIXToM34(matrixOf(e), m);
        out.line(Line("x2m").add(e).expected().nanSignsFixed(true).add(m));
    };
    toRows(countingM34);
    toM34(C);
    for (int shift = 0; shift < 4; ++shift) {
        M34 m;
        specialCycle(shift, &m[0][0], 12);
        toRows(m);
    }
    for (int shift = 0; shift < 4; ++shift) {
        Matrix e;
        specialCycle(3 * shift, &e[0][0], 16);
        toM34(e);
    }
    M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    toRows(identityM34);
    for (int i = 0; i < 12; ++i) {
        M34 m;
        draw.fill(m);
        toRows(m);
        Matrix e;
        draw.fill(e);
        toM34(e);
    }
}

namespace {

void quaternion(Writer& out, const M34& m) {
    const DirectX::XMFLOAT4 q = quaternion_reference::fromDiagonalSums(m);
    out.line(Line("quat").add(m).expected().add(q.x).add(q.y).add(q.z).add(q.w));
}

// The translation goes into column 3, which fromDiagonalSums does not read, so it must not change
// the quaternion.
void quaternion(Writer& out, const float (&linear)[3][3], float x = 0, float y = 0, float z = 0) {
    M34 m;
    m34Of(linear, m, x, y, z);
    quaternion(out, m);
}

}  // namespace

void writeQuaternions(Writer& out, Draws& draw) {
    // A half turn about a unit axis n is 2·n·nT - 1. For n = (1, 1, 1)/sqrt(3) that is 2/3 - 1 =
    // -1/3 on the diagonal and 2/3 off it.
    const float third = 1.0f / 3, twoThirds = 2.0f / 3;
    // Entry 19 is used by its index below, so a row added before it changes that case. As an
    // example, {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}} has diagonal sums 2, 2, 0, 0 and zero
    // differences; the pair sum of x and y is -2, so y takes the sign opposite to x and the result
    // is (0.7071, -0.7071, 0, 0).
    const float chosen[][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Half turns about the axes, with a negative zero where a sign difference is taken.
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, -1, 0}, {0, -0.0f, -1}},
        {{1, 0, 0}, {0, -1, -0.0f}, {0, 0, -1}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, 1, 0}, {-0.0f, 0, -1}},
        {{-1, 0, -0.0f}, {0, 1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {-0.0f, -1, 0}, {0, 0, 1}},
        // Half turns about diagonals of two axes, where the signs of two components differ.
        {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{0, -1, -0.0f}, {-1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {-1, 0, 0}, {0, -0.0f, -1}},
        // Half turns about diagonals of all three axes.
        {{-third, twoThirds, twoThirds},
         {twoThirds, -third, twoThirds},
         {twoThirds, twoThirds, -third}},
        {{-third, -twoThirds, twoThirds},
         {-twoThirds, -third, -twoThirds},
         {twoThirds, -twoThirds, -third}},
        {{-third, -twoThirds, -twoThirds},
         {-twoThirds, -third, twoThirds},
         {-twoThirds, twoThirds, -third}},
        {{-third, twoThirds, -twoThirds},
         {twoThirds, -third, -twoThirds},
         {-twoThirds, -twoThirds, -third}},
        // Degenerate linear parts: zero, scaled, a reflection.
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // Special values on the diagonal and off it.
        {{1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}},
        {{kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, kNaN, 1}},
        {{1, 0, kNaN}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {kInfinity, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, kInfinity}},
        {{-kInfinity, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, kInfinity, 0}, {-kInfinity, 0, 0}, {0, 0, -1}},
        {{0, -1, kNaN}, {-1, 0, 0}, {kNaN, 0, -1}},
        {{0, 1e-30f, 0}, {1e-30f, 0, 0}, {0, 0, 0}},
    };
    for (const auto& linear : chosen) quaternion(out, linear);
    const float translated[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A NaN in the translation alone must leave the identity's quaternion (0, 0, 0, 1).
    quaternion(out, translated, 5, -6, kNaN);
    quaternion(out, chosen[19], 1, 2, 3);
    // Turns about each axis, and a NaN in each of the two elements that give a sign.
    const float angles[] = {0.3f, -0.3f, 1.0f, kPi / 2, 3.0f, -3.0f};
    for (float angle : angles) {
        for (MatrixRotationEulerID axis : {EulerRotX, EulerRotZ, EulerRotY}) {
            Order order = {axis, EulerRotNone, EulerRotNone};
            float turn[3] = {angle, 0, 0};
            M34 m;
            full_product::EulerXYZToM34(turn, 0, 0, 0, m, order);
            quaternion(out, m);
            if (angle != 1.0f) continue;
            // Indexed by the enum's value, so the rows must stay in the order X, Z, Y.
            const int plane[3][2] = {{1, 2}, {0, 1}, {0, 2}};  // the plane of X, Z, Y
            const int a = plane[axis][0], b = plane[axis][1];
            M34 spoiled;
            std::memcpy(spoiled, m, sizeof m);
            // The diagonal is untouched, so the magnitudes stay as they were. The difference
            // becomes NaN, which compares unequal to zero, so its own sign bit decides the
            // component's sign and the pair sum is not asked.
            spoiled[b][a] = kNaN;
            quaternion(out, spoiled);
            // Starts again from the unspoiled matrix, so that only one of the two elements is NaN.
            std::memcpy(spoiled, m, sizeof m);
            spoiled[a][b] = kNaN;
            quaternion(out, spoiled);
        }
    }
    for (int i = 0; i < 96; ++i) {
        M34 m;
        draw.rotation(m);
        quaternion(out, m);
    }
}

}  // namespace quellmoor::reference_vectors
