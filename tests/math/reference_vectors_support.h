// What the generator of the reference data is made of: the file's lines, the seeded draws, and
// matrices to start from. Every draw maps the engine's numbers to floats here, so every platform
// draws alike.
#pragma once

#include <DirectXMath.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "full_product_reference.h"

#if !defined(XM_CALLCONV)
#error "the reference data comes from the real DirectXMath"
#endif

namespace quellmoor::reference_vectors {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// An expected NaN whose sign the order of an operation's operands decides.
inline const float kAnyNaN = quellmoor::test::floatOf(quellmoor::test::kAnyNaNBits);
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kSmallestNormal = std::numeric_limits<float>::min();
constexpr float kSmallestSubnormal = std::numeric_limits<float>::denorm_min();
constexpr float kPi = 3.14159265358979f;

// The values that every kind meets now and then.
inline constexpr float kSpecialValues[] = {0.0f,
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

using Matrix = float[4][4];
using Order = MatrixRotationEulerID[3];

using quellmoor::test::bitsOf;
using quellmoor::test::floatOf;

// The float n steps of one ulp away from value, across zero too.
inline float stepped(float value, int n) {
    for (; n > 0; --n) value = std::nextafter(value, kInfinity);
    for (; n < 0; ++n) value = std::nextafter(value, -kInfinity);
    return value;
}

// Whether every NaN that a composition from these inputs can make has one sign: the inputs' NaNs
// and, for an infinite input, the default NaN of an invalid operation, which is negative.
inline bool oneNaNSign(std::initializer_list<float> inputs) {
    bool positive = false, negative = false;
    for (float value : inputs) {
        if (std::isnan(value)) (std::signbit(value) ? negative : positive) = true;
        if (std::isinf(value)) negative = true;
    }
    return !(positive && negative);
}

// One line of the file, built field by field.
class Line {
  public:
    explicit Line(const char* kind) : text_(kind) {}
    // Which NaN an operation on two NaNs gives depends on the order of its operands, which the
    // compiler picks. Where every NaN that reaches a result has one sign (nanSignsFixed), the
    // result is written as the quiet NaN of that sign; elsewhere as kAnyNaN, which matches any NaN.
    // So the file comes out the same from every compiler.
    Line& add(float value) {
        if (expected_ && std::isnan(value))
            value = nanSignsFixed_ ? std::copysign(kNaN, value) : kAnyNaN;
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
    Line& add(const Order& order) { return add(order[0]).add(order[1]).add(order[2]); }
    Line& add(const float (&values)[3]) { return add(values[0]).add(values[1]).add(values[2]); }
    Line& add(const float (&values)[4]) {
        return add(values[0]).add(values[1]).add(values[2]).add(values[3]);
    }
    template <int Rows>
    Line& add(const float (&values)[Rows][4]) {
        for (const auto& row : values) add(row);
        return *this;
    }
    Line& add(const DirectX::XMMATRIX& X) {
        Matrix e;
        std::memcpy(e, &X, sizeof e);
        return add(e);
    }
    // The bar between the inputs and the expected results that follow it.
    Line& expected() {
        text_ += " |";
        expected_ = true;
        return *this;
    }
    // Whether the NaNs of the expected values added next carry a sign that the operations fix.
    Line& nanSignsFixed(bool fixed) {
        nanSignsFixed_ = fixed;
        return *this;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool expected_ = false;
    bool nanSignsFixed_ = false;
};

// Draws from a fixed seed.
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
        const double choice = unit();
        if (choice < 0.03)
            return kSpecialValues[below(static_cast<int>(std::size(kSpecialValues)))];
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

// The order numbered i of the 64 orders of three axes or none, lexicographically.
inline void nthOrder(int i, Order& order) {
    order[0] = static_cast<MatrixRotationEulerID>(i / 16);
    order[1] = static_cast<MatrixRotationEulerID>(i / 4 % 4);
    order[2] = static_cast<MatrixRotationEulerID>(i % 4);
}

inline void identity(Matrix& e) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e[r][c] = r == c ? 1.0f : 0.0f;
}

inline void counting(Matrix& e) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e[r][c] = static_cast<float>(10 * r + c + 1);
}

inline DirectX::XMMATRIX matrixOf(const Matrix& e) {
    DirectX::XMMATRIX X;
    std::memcpy(&X, e, sizeof X);
    return X;
}

// The row-vector form of an M34, w column (0, 0, 0, 1).
inline void rowsOf(const M34& m, Matrix& e) {
    const DirectX::XMMATRIX X = full_product::M34ToXMMATRIX(m);
    std::memcpy(e, &X, sizeof e);
}

inline void m34Of(const float (&linear)[3][3], M34& m, float x = 0, float y = 0, float z = 0) {
    const float t[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = linear[r][c];
        m[r][3] = t[r];
    }
}

// count values that cycle through special ones, NaN payloads among them, from shift on.
inline void specialCycle(int shift, float* out, int count) {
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
        "when its bits are equal, or both are NaN of the same sign, or both are zero of either "
        "sign.\n";
    std::vector<std::string> lines_;
};

// The lines of each kind, in the file's order; each takes its random cases from draw.
void writeSinesCosines(Writer& out, Draws& draw);
void writeProducts(Writer& out, Draws& draw);
void writeConversions(Writer& out, Draws& draw);
void writeQuaternions(Writer& out, Draws& draw);
void writeRotations(Writer& out, Draws& draw);
void writeUnrotations(Writer& out, Draws& draw);
void writeCompositions(Writer& out, Draws& draw);
void writeDecompositions(Writer& out, Draws& draw);
void writeIdentifications(Writer& out, Draws& draw);
void writeYawPitchRollCompositions(Writer& out, Draws& draw);
void writeYawPitchRollDecompositions(Writer& out, Draws& draw);

}  // namespace quellmoor::reference_vectors
