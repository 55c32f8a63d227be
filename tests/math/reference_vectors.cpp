// Writes the reference data of the transform tests (data/transform.txt) from the real DirectXMath
// and the C runtime: the transform math in its plain form (full_product_reference.cpp) over a
// table of chosen cases and seeded random ones, the same file on every run.
//
//     quellmoor_reference_vectors OUTPUT
#include <DirectXMath.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "full_product_reference.h"

#if !defined(XM_CALLCONV)
#error "the reference data comes from the real DirectXMath"
#endif

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kSmallestNormal = std::numeric_limits<float>::min();
constexpr float kSmallestSubnormal = std::numeric_limits<float>::denorm_min();
constexpr float kPi = 3.14159265358979f;

using Matrix = float[4][4];
using M34 = float[3][4];
using Order = MatrixRotationEulerID[3];

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The float n steps of one ulp away from value, across zero too.
float stepped(float value, int n) {
    for (; n > 0; --n) value = std::nextafter(value, kInfinity);
    for (; n < 0; ++n) value = std::nextafter(value, -kInfinity);
    return value;
}

// One line of the file, built field by field.
class Line {
  public:
    explicit Line(const char* kind) : text_(kind) {}
    // Which NaN an operation on two NaNs gives depends on the order of its operands, which the
    // compiler picks; an expected NaN matches any NaN, so results are written as one quiet NaN
    // and the file comes out the same from every compiler.
    Line& add(float value) {
        if (expected_ && std::isnan(value)) value = kNaN;
        char word[16];
        std::snprintf(word, sizeof word, " %08" PRIx32, bitsOf(value));
        text_ += word;
        return *this;
    }
    Line& add(int value) {
        text_ += " " + std::to_string(value);
        return *this;
    }
    Line& add(MatrixRotationEulerID id) { return add(static_cast<int>(id)); }
    template <int Rows>
    Line& add(const float (&values)[Rows][4]) {
        for (const auto& row : values)
            for (float value : row) add(value);
        return *this;
    }
    Line& add(const DirectX::XMMATRIX& X) {
        Matrix e;
        std::memcpy(e, &X, sizeof e);
        return add(e);
    }
    Line& bar() {
        text_ += " |";
        expected_ = true;
        return *this;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool expected_ = false;
};

// Draws from a fixed seed, mapped to floats by this file alone, so every platform draws alike.
class Draws {
  public:
    explicit Draws(std::uint32_t seed) : engine_(seed) {}

    double unit() { return static_cast<double>(engine_() >> 8) / 16777216.0; }
    float between(double low, double high) {
        return static_cast<float>(low + (high - low) * unit());
    }
    int below(int count) { return static_cast<int>(unit() * count); }
    float angle() { return between(-kPi, kPi); }

    // Mostly small values, some large ones, and now and then one of the special values.
    float element() {
        static const float specials[] = {0.0f,
                                         -0.0f,
                                         1.0f,
                                         -1.0f,
                                         2.0f,
                                         0.5f,
                                         kNaN,
                                         kInfinity,
                                         -kInfinity,
                                         kMax,
                                         -kMax,
                                         kSmallestNormal,
                                         kSmallestSubnormal,
                                         -kSmallestSubnormal};
        const double choice = unit();
        if (choice < 0.03) return specials[below(static_cast<int>(std::size(specials)))];
        if (choice < 0.25) return between(-100.0, 100.0);
        return between(-2.0, 2.0);
    }
    template <int Rows>
    void fill(float (&values)[Rows][4]) {
        for (auto& row : values)
            for (float& value : row) value = element();
    }

    MatrixRotationEulerID axis() { return static_cast<MatrixRotationEulerID>(below(3)); }
    MatrixRotationEulerID axisOrNone() { return static_cast<MatrixRotationEulerID>(below(4)); }

    // A rotation of three random turns, scaled now and then, with a translation or none.
    void rotation(M34& m) {
        Order order = {axis(), axis(), axis()};
        float angles[3] = {angle(), angle(), angle()};
        const bool translated = unit() < 0.5;
        const float x = translated ? between(-100, 100) : 0.0f;
        const float y = translated ? between(-100, 100) : 0.0f;
        const float z = translated ? between(-100, 100) : 0.0f;
        full_product::EulerXYZToM34(angles, x, y, z, m, order);
        if (unit() < 0.2) {
            const float scale = between(0.5, 2.5);
            for (auto& row : m)
                for (int c = 0; c < 3; ++c) row[c] *= scale;
        }
    }

  private:
    std::mt19937 engine_;
};

void identity(Matrix& e) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e[r][c] = r == c ? 1.0f : 0.0f;
}

void counting(Matrix& e) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e[r][c] = static_cast<float>(10 * r + c + 1);
}

DirectX::XMMATRIX matrixOf(const Matrix& e) {
    DirectX::XMMATRIX X;
    std::memcpy(&X, e, sizeof X);
    return X;
}

// The row-vector form of an M34, w column (0, 0, 0, 1).
void rowsOf(const M34& m, Matrix& e) {
    const DirectX::XMMATRIX X = full_product::M34ToXMMATRIX(m);
    std::memcpy(e, &X, sizeof e);
}

void m34Of(const float (&linear)[3][3], M34& m, float x = 0, float y = 0, float z = 0) {
    const float t[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = linear[r][c];
        m[r][3] = t[r];
    }
}

// Twelve values that cycle through the special ones, starting at shift.
void specialCycle(int shift, float* out, int count) {
    const float cycle[] = {-0.0f,
                           kNaN,
                           floatOf(0x7fa00001u),
                           floatOf(0xffc0beefu),
                           -kInfinity,
                           kInfinity,
                           -kSmallestSubnormal,
                           kMax,
                           -0.0f,
                           kNaN,
                           -0.0f};
    for (int i = 0; i < count; ++i) out[i] = cycle[(i + shift) % std::size(cycle)];
}

class Writer {
  public:
    void line(const Line& line) { lines_.push_back(line.text()); }
    bool save(const char* path) const {
        std::FILE* file = std::fopen(path, "wb");
        if (file == nullptr) return false;
        std::fputs(kHeader, file);
        for (const std::string& text : lines_) std::fprintf(file, "%s\n", text.c_str());
        return std::fclose(file) == 0;
    }

  private:
    static constexpr const char* kHeader =
        "# Transform vectors, one case per line: KIND INPUTS | EXPECTED. Floats are 8 lowercase "
        "hex "
        "digits of their IEEE-754 bits, ints decimal. X = XMMATRIX, 16 floats r[0].x r[0].y .. "
        "r[3].w; m = M34, 12 floats m[0][0..3] m[1][0..3] m[2][0..3]; _in = what the output "
        "variable holds before the call (kept where the call writes nothing).\n"
        "# sincos a | s c (XMScalarSinCos); mul A B | A*B (XMMatrixMultiply); m2x m | X "
        "(M34ToXMMATRIX); x2m X | m (XMMATRIXToM34); quat m | x y z w (M34ToQuaternion); rot id X "
        "angle | X (RotateMatrix); unrot id X angle_in | angle X (UnRotateMatrix); e2m o0 o1 o2 a0 "
        "a1 a2 x y z | m (EulerXYZToM34); m2e o0 o1 o2 a0_in a1_in a2_in m | a0 a1 a2 x y z "
        "(M34ToEulerXYZ); ident m tol o0_in o1_in o2_in | o0 o1 o2 (IdentifyM34); y2m yaw pitch "
        "roll x y z | m (YPRXYZToM34); m2y m | yaw pitch roll x y z (M34ToYPRXYZ)\n"
        "# Reference values from the real dependency, default x86-64 SSE2 build. A result matches "
        "when its bits are equal, or both are NaN, or both are zero of either sign.\n";
    std::vector<std::string> lines_;
};

// ---- one writer per kind -------------------------------------------------------------------

void sineCosine(Writer& out, float angle) {
    float s, c;
    DirectX::XMScalarSinCos(&s, &c, angle);
    out.line(Line("sincos").add(angle).bar().add(s).add(c));
}

void sinesCosines(Writer& out, Draws& draw) {
    sineCosine(out, 0.0f);
    sineCosine(out, -0.0f);
    // Every multiple of a quarter turn up to two turns either way, and its neighbours.
    for (int quarter = -8; quarter <= 8; ++quarter) {
        if (quarter == 0) continue;
        const float turn = static_cast<float>(quarter * (3.14159265358979 / 2));
        for (int step = -2; step <= 2; ++step) sineCosine(out, stepped(turn, step));
    }
    const float chosen[] = {7.0f,
                            7.0f - 2 * kPi,
                            -7.0f,
                            0.3f,
                            0.5f,
                            0.7f,
                            -0.3f,
                            4.0f,
                            -4.0f,
                            2.0f,
                            -2.0f,
                            1.0f,
                            kNaN,
                            -kNaN,
                            floatOf(0x7fa00001u),
                            floatOf(0xffc0beefu),
                            kInfinity,
                            -kInfinity,
                            kMax,
                            -kMax,
                            kSmallestNormal,
                            kSmallestSubnormal,
                            -kSmallestSubnormal,
                            100.0f,
                            -100.0f,
                            1000.0f,
                            12345.678f,
                            1e6f,
                            -1e6f,
                            1e7f,
                            16777216.0f,
                            1e9f,
                            -1e9f,
                            2e10f,
                            -2e10f,
                            1e20f,
                            1e30f,
                            -1e30f};
    for (float angle : chosen) sineCosine(out, angle);
    // Where the reduction's quotient leaves the range of a 32-bit integer: 2^31 turns.
    const float limit = static_cast<float>(2147483648.0 * 2 * 3.14159265358979);
    for (int step = -2; step <= 2; ++step) {
        sineCosine(out, stepped(limit, step));
        sineCosine(out, -stepped(limit, step));
    }
    // Angles across five turns each way, one a stratum.
    const int strata = 385;
    for (int i = 0; i < strata; ++i) {
        const double low = -20.0 + 40.0 * i / strata;
        sineCosine(out, draw.between(low, low + 40.0 / strata));
    }
}

void product(Writer& out, const Matrix& A, const Matrix& B) {
    out.line(
        Line("mul").add(A).add(B).bar().add(DirectX::XMMatrixMultiply(matrixOf(A), matrixOf(B))));
}

void products(Writer& out, Draws& draw) {
    Matrix I, C, D, Z, N, S, O, big, tiny;
    identity(I);
    counting(C);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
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
    big[0][0] = big[0][1] = 3e38f;
    identity(tiny);
    tiny[0][0] = tiny[1][1] = 1e-30f;
    tiny[2][2] = kSmallestSubnormal;
    tiny[3][3] = 1e-20f;
    Matrix withNaN;
    counting(withNaN);
    withNaN[1][1] = withNaN[2][2] = kNaN;
    // Sums whose association decides the result: (x + z) + (y + w).
    Matrix cancelXZ = {{1e8f, 1e8f, 1, -1}, {1, 1, 1, 1}, {-1e8f, -1e8f, 1, 1}, {1, 1, 1, 1}};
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

void conversions(Writer& out, Draws& draw) {
    Matrix C;
    counting(C);
    M34 countingM34;
    std::memcpy(countingM34, C, sizeof countingM34);
    auto toRows = [&](const M34& m) {
        out.line(Line("m2x").add(m).bar().add(full_product::M34ToXMMATRIX(m)));
    };
    auto toM34 = [&](const Matrix& e) {
        M34 m;
        full_product::XMMATRIXToM34(matrixOf(e), m);
        out.line(Line("x2m").add(e).bar().add(m));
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

void quaternion(Writer& out, const M34& m) {
    const DirectX::XMFLOAT4 q = full_product::M34ToQuaternion(m);
    out.line(Line("quat").add(m).bar().add(q.x).add(q.y).add(q.z).add(q.w));
}

void quaternion(Writer& out, const float (&linear)[3][3], float x = 0, float y = 0, float z = 0) {
    M34 m;
    m34Of(linear, m, x, y, z);
    quaternion(out, m);
}

void quaternions(Writer& out, Draws& draw) {
    const float third = 1.0f / 3, twoThirds = 2.0f / 3;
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
            const int plane[3][2] = {{1, 2}, {0, 1}, {0, 2}};  // the plane of X, Z, Y
            const int a = plane[axis][0], b = plane[axis][1];
            M34 spoiled;
            std::memcpy(spoiled, m, sizeof m);
            spoiled[b][a] = kNaN;
            quaternion(out, spoiled);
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

void rotate(Writer& out, MatrixRotationEulerID id, const Matrix& e, float angle) {
    DirectX::XMMATRIX X = matrixOf(e);
    float turn = angle;
    full_product::RotateMatrix(X, id, turn);
    out.line(Line("rot").add(id).add(e).add(angle).bar().add(X));
}

void rotations(Writer& out, Draws& draw) {
    Matrix I, T, N;
    identity(I);
    identity(T);
    T[3][0] = 5;
    T[3][1] = 6;
    T[3][2] = 7;
    identity(N);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != c && r < 3) N[r][c] = -0.0f;
    N[0][0] = -0.0f;
    N[1][1] = 1;
    N[2][2] = 3;
    N[3][0] = 4;
    N[3][1] = 5;
    N[3][2] = 6;
    N[3][3] = 7;
    // Values that name no axis.
    for (int id : {3, 4, -1}) {
        Matrix e;
        draw.fill(e);
        rotate(out, static_cast<MatrixRotationEulerID>(id), e, draw.angle());
        rotate(out, static_cast<MatrixRotationEulerID>(id), I, kNaN);
    }
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY}) {
        rotate(out, id, I, kPi / 2);
        for (float angle : {kPi / 2, kPi, -kPi}) rotate(out, id, T, angle);
        Matrix e;
        draw.fill(e);
        for (int r = 0; r < 3; ++r) e[r][3] = 0;
        e[3][3] = 1;
        for (float angle : {7.0f, 7.0f - 2 * kPi}) rotate(out, id, e, angle);
        rotate(out, id, N, 0.0f);
        rotate(out, id, N, 0.4f);
    }
    Matrix general;
    draw.fill(general);
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY})
        for (float angle : {kNaN, kInfinity, -kInfinity, 0.0f, -0.0f})
            rotate(out, id, general, angle);
    for (int i = 0; i < 73; ++i) {
        Matrix e;
        draw.fill(e);
        // One draw a statement: the order in which a call's arguments are evaluated is open.
        const MatrixRotationEulerID id = draw.axis();
        rotate(out, id, e, draw.unit() < 0.1 ? draw.element() : draw.between(-20, 20));
    }
}

void unrotate(Writer& out, MatrixRotationEulerID id, const Matrix& e, float angleBefore) {
    DirectX::XMMATRIX X = matrixOf(e);
    float angle = angleBefore;
    full_product::UnRotateMatrix(X, id, angle);
    out.line(Line("unrot").add(id).add(e).add(angleBefore).bar().add(angle).add(X));
}

void unrotations(Writer& out, Draws& draw) {
    const float kept = 8388608.0f;  // what an angle left unwritten still holds
    for (int id : {3, 4, -1}) {
        Matrix e;
        draw.fill(e);
        unrotate(out, static_cast<MatrixRotationEulerID>(id), e, kNaN);
        M34 m;
        draw.rotation(m);
        rowsOf(m, e);
        unrotate(out, static_cast<MatrixRotationEulerID>(id), e, kept);
    }
    // The two elements each axis measures, zeros of either sign and NaN among them; (row, column)
    // of the one taken as the arc tangent's y, then x.
    const int measured[3][2][2] = {{{2, 1}, {2, 2}}, {{0, 1}, {0, 0}}, {{2, 0}, {2, 2}}};
    for (MatrixRotationEulerID id : {EulerRotX, EulerRotZ, EulerRotY}) {
        const auto& at = measured[id];
        const float pairs[][2] = {{0, 0},     {0, -0.0f}, {-0.0f, 0},  {-0.0f, -0.0f}, {1, 0},
                                  {1, -0.0f}, {-1, 0},    {-1, -0.0f}, {kNaN, 1},      {1, kNaN}};
        for (const auto& pair : pairs) {
            Matrix e = {{-2, -1, 0, 0}, {2, -2, -1, 0}, {1, 2, -2, 0}, {5, 6, 7, 1}};
            e[at[0][0]][at[0][1]] = pair[0];
            e[at[1][0]][at[1][1]] = pair[1];
            unrotate(out, id, e, kNaN);
        }
        Matrix spoiled;
        identity(spoiled);
        spoiled[1][1] = kNaN;
        unrotate(out, id, spoiled, kNaN);
    }
    for (int i = 0; i < 65; ++i) {
        Matrix e;
        if (draw.unit() < 0.3) {
            draw.fill(e);
        } else {
            M34 m;
            draw.rotation(m);
            rowsOf(m, e);
        }
        const MatrixRotationEulerID id = draw.axis();
        unrotate(out, id, e, draw.unit() < 0.5 ? kNaN : kept);
    }
}

void compose(Writer& out, const Order& order, const float (&angles)[3], float x, float y, float z) {
    Order o = {order[0], order[1], order[2]};
    float a[3] = {angles[0], angles[1], angles[2]};
    M34 m;
    full_product::EulerXYZToM34(a, x, y, z, m, o);
    out.line(Line("e2m")
                 .add(order[0])
                 .add(order[1])
                 .add(order[2])
                 .add(angles[0])
                 .add(angles[1])
                 .add(angles[2])
                 .add(x)
                 .add(y)
                 .add(z)
                 .bar()
                 .add(m));
}

void compositions(Writer& out, Draws& draw) {
    // Every order of three axes or none.
    for (int i = 0; i < 64; ++i) {
        const Order order = {static_cast<MatrixRotationEulerID>(i / 16),
                             static_cast<MatrixRotationEulerID>(i / 4 % 4),
                             static_cast<MatrixRotationEulerID>(i % 4)};
        const float angles[3] = {draw.angle(), draw.angle(), draw.angle()};
        const float t[3] = {draw.between(-100, 100), draw.between(-100, 100),
                            draw.between(-100, 100)};
        compose(out, order, angles, t[0], t[1], t[2]);
    }
    const Order zxy = {EulerRotZ, EulerRotX, EulerRotY};
    const Order xyz = {EulerRotX, EulerRotY, EulerRotZ};
    for (const Order* order : {&zxy, &xyz}) {
        compose(out, *order, {0, 0, 0}, 0, 0, 0);
        compose(out, *order, {0.3f, 0.2f, 0.1f}, -0.0f, -0.0f, 5);
        compose(out, *order, {0.3f, 0.2f, 0.1f}, kNaN, 2, 3);
        compose(out, *order, {0.3f, 0.2f, 0.1f}, 1, kInfinity, -kInfinity);
        compose(out, *order, {kNaN, 0.2f, 0.1f}, 1, 2, 3);
        compose(out, *order, {0.3f, kInfinity, 0.1f}, 1, 2, 3);
        compose(out, *order, {kPi / 2, kPi / 2, kPi / 2}, 1, 2, 3);
        compose(out, *order, {kPi, -kPi, kPi}, 0, 0, 0);
        compose(out, *order, {1e6f, -20, 7}, 0, 0, 0);
    }
    for (int i = 0; i < 60; ++i) {
        const Order order = {draw.axisOrNone(), draw.axisOrNone(), draw.axisOrNone()};
        const float angles[3] = {draw.between(-10, 10), draw.between(-10, 10),
                                 draw.between(-10, 10)};
        const float t[3] = {draw.element(), draw.element(), draw.element()};
        compose(out, order, angles, t[0], t[1], t[2]);
    }
}

void decompose(Writer& out, const Order& order, const float (&before)[3], const M34& m) {
    Order o = {order[0], order[1], order[2]};
    float angles[3] = {before[0], before[1], before[2]};
    float x, y, z;
    full_product::M34ToEulerXYZ(angles, x, y, z, m, o);
    out.line(Line("m2e")
                 .add(order[0])
                 .add(order[1])
                 .add(order[2])
                 .add(before[0])
                 .add(before[1])
                 .add(before[2])
                 .add(m)
                 .bar()
                 .add(angles[0])
                 .add(angles[1])
                 .add(angles[2])
                 .add(x)
                 .add(y)
                 .add(z));
}

void decompositions(Writer& out, Draws& draw) {
    const float kept[3] = {8388608.0f, kNaN, -3.0f};
    // Every order of three axes or none, on a rotation composed in that order.
    for (int i = 0; i < 64; ++i) {
        const Order order = {static_cast<MatrixRotationEulerID>(i / 16),
                             static_cast<MatrixRotationEulerID>(i / 4 % 4),
                             static_cast<MatrixRotationEulerID>(i % 4)};
        Order o = {order[0], order[1], order[2]};
        float angles[3] = {draw.angle(), draw.angle() / 2, draw.angle()};
        M34 m;
        const float x = draw.between(-100, 100);
        const float z = draw.between(-100, 100);
        full_product::EulerXYZToM34(angles, x, 0, z, m, o);
        decompose(out, order, kept, m);
    }
    const Order zxy = {EulerRotZ, EulerRotX, EulerRotY};
    const Order xyz = {EulerRotX, EulerRotY, EulerRotZ};
    const Order xzy = {EulerRotX, EulerRotZ, EulerRotY};
    for (const Order* order : {&zxy, &xyz, &xzy}) {
        M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        decompose(out, *order, kept, identityM34);
        M34 zero = {};
        decompose(out, *order, kept, zero);
        // The middle angle at a quarter turn either way: the other two are no longer apart.
        for (float middle : {kPi / 2, -kPi / 2}) {
            Order o = {(*order)[0], (*order)[1], (*order)[2]};
            float angles[3] = {0.4f, middle, -0.7f};
            M34 m;
            full_product::EulerXYZToM34(angles, 1, 2, 3, m, o);
            decompose(out, *order, kept, m);
        }
        M34 spoiled = {{1, 0, 0, kNaN}, {0, kNaN, 0, 2}, {0, 0, 1, -0.0f}};
        decompose(out, *order, kept, spoiled);
        M34 infinite = {{kInfinity, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -kInfinity, 0}};
        decompose(out, *order, kept, infinite);
    }
    for (int i = 0; i < 62; ++i) {
        const Order order = {draw.axisOrNone(), draw.axisOrNone(), draw.axisOrNone()};
        M34 m;
        if (draw.unit() < 0.25) {
            draw.fill(m);
        } else {
            draw.rotation(m);
        }
        const float before[3] = {draw.element(), draw.element(), draw.element()};
        decompose(out, order, before, m);
    }
}

void identify(Writer& out, const M34& m, float tolerance, const Order& before) {
    Order order = {before[0], before[1], before[2]};
    MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
    full_product::IdentifyM34(m, order, axes, tolerance);
    out.line(Line("ident")
                 .add(m)
                 .add(tolerance)
                 .add(before[0])
                 .add(before[1])
                 .add(before[2])
                 .bar()
                 .add(order[0])
                 .add(order[1])
                 .add(order[2]));
}

void identifications(Writer& out, Draws& draw) {
    const Order unset = {static_cast<MatrixRotationEulerID>(7),
                         static_cast<MatrixRotationEulerID>(8),
                         static_cast<MatrixRotationEulerID>(9)};
    const float tolerances[] = {0.0f, -0.0f, 1e-6f, 1e-3f, 1.0f, -1e-9f, kNaN, kInfinity};
    M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (float tolerance : tolerances) identify(out, identityM34, tolerance, unset);
    // A rotation about one axis, about two, about three, in every order of three axes.
    for (int i = 0; i < 27; ++i) {
        Order order = {static_cast<MatrixRotationEulerID>(i / 9),
                       static_cast<MatrixRotationEulerID>(i / 3 % 3),
                       static_cast<MatrixRotationEulerID>(i % 3)};
        float angles[3] = {draw.angle() / 2, draw.angle() / 2, draw.angle() / 2};
        M34 m;
        full_product::EulerXYZToM34(angles, 1, 2, 3, m, order);
        identify(out, m, 1e-5f, unset);
    }
    for (MatrixRotationEulerID axis : {EulerRotX, EulerRotZ, EulerRotY}) {
        Order order = {axis, EulerRotNone, EulerRotNone};
        float angles[3] = {0.8f, 0, 0};
        M34 m;
        full_product::EulerXYZToM34(angles, 0, 0, 0, m, order);
        identify(out, m, 1e-6f, unset);
    }
    M34 reflection = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};
    identify(out, reflection, 1e-3f, unset);
    M34 spoiled = {{1, 0, 0, 0}, {0, kNaN, 0, 0}, {0, 0, 1, 0}};
    identify(out, spoiled, kInfinity, unset);
    M34 scaled = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}};
    identify(out, scaled, 1.0f, unset);
    identify(out, scaled, 0.999f, unset);
    for (int i = 0; i < 59; ++i) {
        M34 m;
        if (draw.unit() < 0.2) {
            draw.fill(m);
        } else {
            draw.rotation(m);
        }
        const float tolerance = tolerances[draw.below(static_cast<int>(std::size(tolerances)))];
        identify(out, m, draw.unit() < 0.5 ? 1e-4f : tolerance, unset);
    }
}

void composeYawPitchRoll(Writer& out, float yaw, float pitch, float roll, float x, float y,
                         float z) {
    M34 m;
    full_product::YPRXYZToM34(yaw, pitch, roll, x, y, z, m);
    out.line(Line("y2m").add(yaw).add(pitch).add(roll).add(x).add(y).add(z).bar().add(m));
}

void yawPitchRollCompositions(Writer& out, Draws& draw) {
    const float chosen[][6] = {
        {0, 0, 0, 0, 0, 0},
        {0.3f, 0.2f, -0.5f, 1, 2, 3},
        {0.3f, kPi / 2, -0.5f, 1, 2, 3},
        {0.3f, -kPi / 2, -0.5f, 1, 2, 3},
        {kPi, 0, -kPi, 0, 0, 0},
        {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
        {kNaN, 0.2f, 0.1f, 1, 2, 3},
        {0.3f, kNaN, 0.1f, 1, 2, 3},
        {0.3f, 0.2f, kInfinity, 1, 2, 3},
        {0.3f, 0.2f, 0.1f, kNaN, kInfinity, -kInfinity},
        {7, -7, 100, 0, 0, 0},
        {1e6f, 0, 0, 0, 0, 0},
    };
    for (const auto& c : chosen) composeYawPitchRoll(out, c[0], c[1], c[2], c[3], c[4], c[5]);
    for (int i = 0; i < 56; ++i) {
        const bool wide = draw.unit() < 0.3;
        const float yaw = wide ? draw.between(-10, 10) : draw.angle();
        const float pitch = wide ? draw.between(-10, 10) : draw.angle() / 2;
        const float roll = wide ? draw.between(-10, 10) : draw.angle();
        const float x = draw.between(-100, 100);
        const float y = draw.between(-100, 100);
        const float z = draw.unit() < 0.1 ? draw.element() : 0.0f;
        composeYawPitchRoll(out, yaw, pitch, roll, x, y, z);
    }
}

void decomposeYawPitchRoll(Writer& out, const M34& m) {
    float yaw, pitch, roll, x, y, z;
    full_product::M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    out.line(Line("m2y").add(m).bar().add(yaw).add(pitch).add(roll).add(x).add(y).add(z));
}

void yawPitchRollDecompositions(Writer& out, Draws& draw) {
    M34 identityM34 = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    decomposeYawPitchRoll(out, identityM34);
    M34 zero = {};
    decomposeYawPitchRoll(out, zero);
    M34 spoiled = {{1, 0, kNaN, 1}, {0, 1, 0, 2}, {0, 0, 1, kNaN}};
    decomposeYawPitchRoll(out, spoiled);
    M34 infinite = {{kInfinity, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    decomposeYawPitchRoll(out, infinite);
    // Pitch locked at a quarter turn either way, and angles outside their ranges.
    const float angles[][3] = {{0.3f, kPi / 2, -0.5f},
                               {0.3f, -kPi / 2, -0.5f},
                               {-2.5f, kPi / 2, 2.5f},
                               {0, kPi / 2, 0},
                               {4, 2, -4},
                               {-7, 3, 7},
                               {kPi, 0, kPi},
                               {-kPi, -0.0f, -kPi}};
    for (const auto& a : angles) {
        M34 m;
        full_product::YPRXYZToM34(a[0], a[1], a[2], 1, 2, 3, m);
        decomposeYawPitchRoll(out, m);
    }
    for (int i = 0; i < 64; ++i) {
        M34 m;
        if (draw.unit() < 0.15) {
            draw.fill(m);
        } else if (draw.unit() < 0.5) {
            draw.rotation(m);
        } else {
            const float angles[3] = {draw.angle(), draw.angle() / 2, draw.angle()};
            const float t[3] = {draw.between(-100, 100), draw.between(-100, 100),
                                draw.between(-100, 100)};
            full_product::YPRXYZToM34(angles[0], angles[1], angles[2], t[0], t[1], t[2], m);
        }
        decomposeYawPitchRoll(out, m);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    Writer out;
    Draws draw(20261223u);
    sinesCosines(out, draw);
    products(out, draw);
    conversions(out, draw);
    quaternions(out, draw);
    rotations(out, draw);
    unrotations(out, draw);
    compositions(out, draw);
    decompositions(out, draw);
    identifications(out, draw);
    yawPitchRollCompositions(out, draw);
    yawPitchRollDecompositions(out, draw);
    if (!out.save(argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
