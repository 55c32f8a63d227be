// The library's shortcuts against the full-product form they replace (and its quaternion against
// the documented sums of quaternion_reference.h), over the reference data, hand-picked traps and
// a seeded random sweep: the same bits for every value that is not NaN, signed zeros included, and
// NaN wherever the reference gives NaN. (Which NaN comes out of an operation on two NaNs depends
// on the operand order the compiler picks, even for one source.)
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "float_bits.h"
#include "full_product_reference.h"
#include "quaternion_reference.h"
#include "vector_file.h"

#include <QuellmoorCommon/math/detail/sine_cosine.h>

namespace {

using quellmoor::test::bitsOf;
using quellmoor::test::floatOf;

// Values whose bits the shortcuts must not disturb: signed zeros, NaNs with payloads,
// infinities, subnormals, the float limit, and angles where sine or cosine is exact.
const std::uint32_t kSpecialBits[] = {
    0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u,  // +-0, +-1
    0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0xffa5a5a5u,  // NaNs, two with payloads
    0x7f800001u,                                         // a signalling NaN
    0x7f800000u, 0xff800000u,                            // +-infinity
    0x00000001u, 0x807fffffu, 0x00400000u,               // subnormals
    0x7f7fffffu, 0xff7fffffu, 0x7f000000u, 0x7e800000u,  // near the float limit
    0x3fc90fdbu, 0x40490fdbu, 0xc0490fdbu,               // nearest pi/2, +-pi
};

// Inputs for the sweep: mostly realistic, often special, sometimes any bit pattern at all.
class SweepInputs {
  public:
    // mt19937 gives the same numbers for a seed on every platform, but the standard leaves the
    // distributions' arithmetic to the library, so a seed repeats a sweep exactly within one
    // standard library.
    explicit SweepInputs(unsigned seed) : engine_(seed) {}

    float special() { return floatOf(kSpecialBits[pick(std::size(kSpecialBits))]); }

    // One pattern in 256 has all exponent bits set, so this gives a NaN or an infinity now and
    // then, and otherwise numbers of every magnitude.
    float anyBits() { return floatOf(static_cast<std::uint32_t>(engine_())); }

    float realistic(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(engine_);
    }

    float angle() {
        // Of eight draws, on average one is special, one a signed zero, one any bit pattern and
        // five are realistic. Zero has its own case, as special() gives it just 2 times in 21.
        switch (pick(8)) {
            case 0:
                return special();
            case 1:
                return pick(2) ? 0.0f : -0.0f;
            case 2:
                return anyBits();
            default:
                return realistic(-3.1415926f, 3.1415926f);
        }
    }

    float offset() {
        switch (pick(10)) {
            case 0:
                return special();
            case 1:
                return anyBits();
            default:
                return realistic(-100.0f, 100.0f);
        }
    }

    // A transform the way hosts have them, then, now and then, elements swapped for traps:
    // axis-aligned turns full of signed zeros, special values, huge scales that overflow.
    void transform(float (&m)[3][4]) {
        MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
        float angles[3];
        // One matrix in five is axis-aligned, with each angle drawn separately from the quarter
        // turns. That fills the block with zeros, which negateZeros() can then flip.
        const bool axisAligned = pick(5) == 0;
        for (float& a : angles) a = axisAligned ? quarterTurns() : realistic(-3.14f, 3.14f);
        // Built with the reference form, so the inputs don't depend on the code being tested. The
        // translation 1, 2, 3 is replaced on the next line; setting it after composing keeps a NaN
        // or infinity out of the product and in its own element.
        full_product::EulerXYZToM34(angles, 1.0f, 2.0f, 3.0f, m, order);
        for (int r = 0; r < 3; ++r) m[r][3] = offset();
        switch (pick(6)) {
            case 0:
                spoil(m, 1);
                break;
            case 1:
                spoil(m, 1 + pick(4));
                break;
            case 2:
                // 3e38 leaves a block element of 1 finite, just under the float limit of about
                // 3.4e38, and pushes a translation of 50 to infinity. 1e-39 is itself subnormal,
                // so a block element of 0.5 becomes a subnormal near 5e-40.
                scale(m, pick(2) ? 3e38f : 1e-39f);
                break;
            case 3:
                negateZeros(m);
                break;
            default:
                break;
        }
    }

    void matrix(DirectX::XMMATRIX& X) {
        float m[3][4];
        transform(m);
        X = full_product::M34ToXMMATRIX(m);
        if (pick(3) == 0) {  // a w column other than (0, 0, 0, 1) goes through the product too
            float e[4][4];
            // XMMATRIX holds vector rows, so its elements are copied out to a plain array, changed
            // there and copied back.
            std::memcpy(&e, &X, sizeof e);
            for (auto& row : e) row[3] = pick(2) ? special() : offset();
            std::memcpy(&X, &e, sizeof X);
        }
    }

    MatrixRotationEulerID axis() {
        // X, Y and Z stand twice each and the two values that name no axis once each, so a quarter
        // of the draws go to each axis and a quarter to none.
        const MatrixRotationEulerID ids[] = {
            EulerRotX, EulerRotZ, EulerRotY,    EulerRotX,
            EulerRotZ, EulerRotY, EulerRotNone, static_cast<MatrixRotationEulerID>(-1)};
        return ids[pick(std::size(ids))];
    }

    // count must be at least 1; at 0 the upper bound would wrap round to the largest size_t.
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_);
    }

  private:
    float quarterTurns() {
        const float turns[] = {0.0f, -0.0f, 1.57079637f, -1.57079637f, 3.14159274f, -3.14159274f};
        return turns[pick(std::size(turns))];
    }

    void spoil(float (&m)[3][4], std::size_t count) {
        // Since C++17 the right side is evaluated first, then the row, then the column, so the
        // three draws happen in a fixed order. Column 3 is included, so the translation can be hit
        // too.
        for (std::size_t i = 0; i < count; ++i) m[pick(3)][pick(4)] = special();
    }

    void scale(float (&m)[3][4], float factor) {
        for (auto& row : m)
            for (float& value : row) value *= factor;
    }

    // The comparison matches zeros of both signs, so about half of them flip, in either direction.
    // pick() is called for zeros alone, so the number of draws depends on the matrix.
    void negateZeros(float (&m)[3][4]) {
        for (auto& row : m)
            for (float& value : row)
                if (value == 0.0f && pick(2)) value = -value;
    }

    // Every draw takes from this one engine, so adding, removing or reordering a draw changes the
    // inputs that follow it.
    std::mt19937 engine_;
};

// Compares two runs value by value: any difference in a bit of a number is a failure.
class Outcome {
  public:
    void add(float value) { values_.push_back(value); }
    void add(const float* values, int count) {
        values_.insert(values_.end(), values, values + count);
    }
    void add(const DirectX::XMMATRIX& X) { add(quellmoor::test::elementsOf(X).e[0], 16); }
    void add(const DirectX::XMFLOAT4& q) {
        for (float value : {q.x, q.y, q.z, q.w}) add(value);
    }
    // Identifiers are kept apart from the floats and compared as plain integers.
    void add(int value) { ints_.push_back(value); }

    // The index of the first value that differs, or -1.
    int firstDifference(const Outcome& other) const {
        // A differing identifier has no index of its own. The result is 0, which describe() turns
        // into the word "order" when no floats were recorded, as in identify().
        if (ints_ != other.ints_) return 0;
        // Both outcomes must come from the same Run, so that the other holds as many values as
        // this one.
        for (std::size_t i = 0; i < values_.size(); ++i) {
            const float a = values_[i], b = other.values_[i];
            if (std::isnan(a) && std::isnan(b)) continue;
            // Comparing bits and not values makes +0.0 and -0.0 differ. A NaN beside a number also
            // ends here as a difference.
            if (bitsOf(a) != bitsOf(b)) return static_cast<int>(i);
        }
        return -1;
    }

    // index must not be -1. In expectSameBits() the call is part of the streamed message, which
    // GoogleTest evaluates only on failure, and the sweep calls it after its own check.
    std::string describe(int index) const {
        if (index >= static_cast<int>(values_.size())) return "order";
        return quellmoor::test::describe(values_[index]);
    }

  private:
    std::vector<float> values_;
    std::vector<int> ints_;
};

// The library and the reference side by side; each operation runs both on the same input.
struct Implementation {
    // The exported functions; the overloads for constants and the batch ones share their names.
    void (*rotate)(DirectX::XMMATRIX&, MatrixRotationEulerID, float&);
    // decltype works where a name has a single overload; the members with written-out types use
    // that type to pick theirs.
    decltype(&::UnRotateMatrix) unrotate;
    void (*compose)(float (&)[3], const float&, const float&, const float&, float (&)[3][4],
                    MatrixRotationEulerID (&)[3]);
    void (*decompose)(float (&)[3], float&, float&, float&, const float (&)[3][4],
                      MatrixRotationEulerID (&)[3]);
    decltype(&::IdentifyM34) identify;
    decltype(&::YPRXYZToM34) composeYawPitchRoll;
    void (*decomposeYawPitchRoll)(float&, float&, float&, float&, float&, float&,
                                  const float (&)[3][4]);
    decltype(&::M34ToQuaternion) quaternion;
};

// Filled by position: the entries here and in kReference must follow the member order of
// Implementation.
const Implementation kLibrary = {::RotateMatrix,  ::UnRotateMatrix, ::EulerXYZToM34,
                                 ::M34ToEulerXYZ, ::IdentifyM34,    ::YPRXYZToM34,
                                 ::M34ToYPRXYZ,   ::M34ToQuaternion};
const Implementation kReference = {
    full_product::RotateMatrix,  full_product::UnRotateMatrix,
    full_product::EulerXYZToM34, full_product::M34ToEulerXYZ,
    full_product::IdentifyM34,   full_product::YPRXYZToM34,
    full_product::M34ToYPRXYZ,   quaternion_reference::fromDiagonalSums};

// One operation's inputs, drawn once and replayed on both implementations.
struct Case {
    // An operation reads just the fields it needs: a single-axis step uses order[0], angles[0] and
    // X, a composition writes its result to m, and a decomposition reads m.
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    float angles[3] = {};
    float offset[3] = {};
    float m[3][4] = {};
    DirectX::XMMATRIX X = DirectX::XMMatrixIdentity();
    float tolerance = 1e-6f;
};

using Run = std::function<Outcome(const Implementation&, Case)>;

// The case comes by value because the operations write into it, so each implementation starts from
// the same input. The angle is recorded too: it is passed by reference, and a change to it in one
// implementation alone counts as a difference.
Outcome rotate(const Implementation& with, Case c) {
    Outcome out;
    with.rotate(c.X, c.order[0], c.angles[0]);
    out.add(c.X);
    out.add(c.angles[0]);
    return out;
}

Outcome unrotate(const Implementation& with, Case c) {
    Outcome out;
    with.unrotate(c.X, c.order[0], c.angles[0]);
    out.add(c.X);
    out.add(c.angles[0]);
    return out;
}

Outcome compose(const Implementation& with, Case c) {
    Outcome out;
    with.compose(c.angles, c.offset[0], c.offset[1], c.offset[2], c.m, c.order);
    out.add(c.m[0], 12);
    return out;
}

Outcome decompose(const Implementation& with, Case c) {
    Outcome out;
    float x, y, z;
    with.decompose(c.angles, x, y, z, c.m, c.order);
    // The angles go in with preset values, so an entry that one implementation writes and the
    // other leaves alone shows up as a difference, unless the written value equals the preset.
    out.add(c.angles, 3);
    for (float value : {x, y, z}) out.add(value);
    return out;
}

Outcome identify(const Implementation& with, Case c) {
    Outcome out;
    MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
    with.identify(c.m, c.order, axes, c.tolerance);
    // The order is input and output: when no order passes, the presets remain and must agree as
    // well. The axes are not recorded.
    for (int id : c.order) out.add(id);
    return out;
}

Outcome composeYawPitchRoll(const Implementation& with, Case c) {
    Outcome out;
    with.composeYawPitchRoll(c.angles[0], c.angles[1], c.angles[2], c.offset[0], c.offset[1],
                             c.offset[2], c.m);
    out.add(c.m[0], 12);
    return out;
}

Outcome decomposeYawPitchRoll(const Implementation& with, Case c) {
    Outcome out;
    float results[6];
    with.decomposeYawPitchRoll(results[0], results[1], results[2], results[3], results[4],
                               results[5], c.m);
    out.add(results, 6);
    return out;
}

Outcome quaternion(const Implementation& with, Case c) {
    Outcome out;
    out.add(with.quaternion(c.m));
    return out;
}

void expectSameBits(const char* operation, const Run& run, const Case& c,
                    const std::string& where) {
    const Outcome ours = run(kLibrary, c);
    const Outcome reference = run(kReference, c);
    const int index = ours.firstDifference(reference);
    EXPECT_EQ(index, -1) << operation << " differs at value " << index << " for " << where
                         << ": got " << ours.describe(index) << ", the reference gives "
                         << reference.describe(index);
}

// Every line of the reference data, replayed on both implementations.
struct VectorInputs {
    int lineNumber;
    std::string kind;
    std::vector<float> floats;  // every input token read as float bits
    std::vector<int> ints;      // every input token read as an int
};

std::vector<VectorInputs> readInputs(const std::string& path) {
    std::vector<VectorInputs> cases;
    for (const quellmoor::test::VectorLine& line : quellmoor::test::readVectorFile(path)) {
        VectorInputs inputs{line.lineNumber, line.kind, {}, {}};
        // Each token goes into both lists, so its index is the same in either, and the caller
        // picks the reading that fits the line's kind. atoi doesn't throw on a hex token; it gives
        // 0 or the leading digits, which go unused.
        for (const std::string& token : line.inputs) {
            inputs.floats.push_back(quellmoor::test::floatOfHexToken(token));
            inputs.ints.push_back(std::atoi(token.c_str()));
        }
        cases.push_back(inputs);
    }
    return cases;
}

// Copies 16 floats, so from must hold at least start + 16 of them.
void fillMatrix(const std::vector<float>& from, std::size_t start, DirectX::XMMATRIX& X) {
    std::memcpy(&X, from.data() + start, sizeof X);
}

// Copies 12 floats, three rows of four, so from must hold at least start + 12.
void fillM34(const std::vector<float>& from, std::size_t start, float (&m)[3][4]) {
    std::memcpy(&m, from.data() + start, sizeof m);
}

// Any number passes through, so the data can hold ids that name no axis.
MatrixRotationEulerID axisOf(int value) { return static_cast<MatrixRotationEulerID>(value); }

TEST(FastPath, ShortcutsMatchTheFullProductOnEveryReferenceVector) {
    const std::vector<VectorInputs> lines = readInputs(QUELLMOOR_TRANSFORM_VECTORS);
    ASSERT_FALSE(lines.empty()) << "no reference data at " << QUELLMOOR_TRANSFORM_VECTORS;
    int compared = 0;
    for (const VectorInputs& line : lines) {
        const std::string where =
            "line " + std::to_string(line.lineNumber) + " (" + line.kind + ")";
        const std::vector<float>& f = line.floats;
        const std::vector<int>& n = line.ints;
        Case c;
        if (line.kind == "rot" || line.kind == "unrot") {
            // Token 0 is the axis, 1 to 16 are the matrix and 17 is the angle.
            c.order[0] = axisOf(n[0]);
            fillMatrix(f, 1, c.X);
            c.angles[0] = f[17];
            expectSameBits(line.kind.c_str(), line.kind == "rot" ? rotate : unrotate, c, where);
        } else if (line.kind == "e2m") {
            // Tokens 0 to 2 are the order, 3 to 5 the angles and 6 to 8 the translation.
            for (int i = 0; i < 3; ++i) c.order[i] = axisOf(n[i]);
            for (int i = 0; i < 3; ++i) c.angles[i] = f[3 + i];
            for (int i = 0; i < 3; ++i) c.offset[i] = f[6 + i];
            expectSameBits("EulerXYZToM34", compose, c, where);
        } else if (line.kind == "m2e") {
            // The layout starts like e2m, but here the angles are the values held before the call,
            // and the 12 matrix elements start at token 6.
            for (int i = 0; i < 3; ++i) c.order[i] = axisOf(n[i]);
            for (int i = 0; i < 3; ++i) c.angles[i] = f[3 + i];
            fillM34(f, 6, c.m);
            expectSameBits("M34ToEulerXYZ", decompose, c, where);
        } else if (line.kind == "ident") {
            // The matrix comes first, in tokens 0 to 11, then the tolerance at 12 and the preset
            // order at 13 to 15.
            fillM34(f, 0, c.m);
            c.tolerance = f[12];
            for (int i = 0; i < 3; ++i) c.order[i] = axisOf(n[13 + i]);
            expectSameBits("IdentifyM34", identify, c, where);
        } else if (line.kind == "y2m") {
            for (int i = 0; i < 3; ++i) c.angles[i] = f[i];
            for (int i = 0; i < 3; ++i) c.offset[i] = f[3 + i];
            expectSameBits("YPRXYZToM34", composeYawPitchRoll, c, where);
        } else if (line.kind == "m2y") {
            fillM34(f, 0, c.m);
            expectSameBits("M34ToYPRXYZ", decomposeYawPitchRoll, c, where);
        } else if (line.kind == "quat") {
            fillM34(f, 0, c.m);
            expectSameBits("M34ToQuaternion", quaternion, c, where);
        } else {
            // Lines of other kinds are passed over and don't count towards the total.
            continue;
        }
        ++compared;
    }
    // Guards against a pass on data that was cut short: at least 701 lines must have been
    // compared.
    EXPECT_GT(compared, 700) << "the reference data lost its transform lines";
}

// Inputs where a shortcut that skips terms would go wrong if it did not take care.
TEST(FastPath, ShortcutsMatchTheFullProductOnTheTrapsOfSkippedTerms) {
    struct Trap {
        const char* what;
        float angles[3];
        float offset[3];
        float m[3][4];
    };
    const float big = 3e38f, nan = floatOf(0x7fc12345u), inf = quellmoor::test::kInfinity;
    // A full product also adds terms with a zero factor, and leaving them out can change the
    // result: NaN * 0 and infinity * 0 are NaN, and -0.0 + 0.0 is +0.0, where a plain copy would
    // keep -0.0. Sums can overflow as well: at 0.7 radians sine and cosine add up to about 1.41,
    // and 1.41 * 3e38 is beyond the float limit of about 3.4e38. Each entry has angles, a
    // translation and a matrix, so it serves composing and decomposing alike.
    const Trap traps[] = {
        {"zero angles and a negative zero translation",
         {0.0f, -0.0f, 0.0f},
         {-0.0f, -0.0f, 0.0f},
         {{1, 0, -0.0f, -0.0f}, {-0.0f, 1, 0, -0.0f}, {0, -0.0f, 1, 0}}},
        {"half turns, whose sines are exact zeros",
         {3.14159274f, -3.14159274f, 3.14159274f},
         {1, 2, 3},
         {{-1, -0.0f, 0, 1}, {0, -1, -0.0f, 2}, {-0.0f, 0, 1, 3}}},
        {"a finite scale that overflows inside the product",
         {0.7f, 0.7f, 0.7f},
         {big, -big, big},
         {{big, big, 0, 1}, {big, -big, big, 2}, {-big, big, big, 3}}},
        {"a NaN with a payload in the matrix",
         {0.1f, 0.2f, 0.3f},
         {nan, 0, 0},
         {{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
        {"infinite elements and an infinite angle",
         {inf, 0.5f, -inf},
         {inf, -inf, 1},
         {{inf, 0, 0, 0}, {0, -inf, 0, 0}, {0, 0, 1, inf}}},
        {"the pitch lock, both measured elements zero",
         {1.57079637f, 0.3f, -0.5f},
         {0, 0, 0},
         {{0.6f, 0.8f, 0, 0}, {0, 0, -1, 0}, {-0.8f, 0.6f, -0.0f, 0}}},
        {"a zero block with negative zeros",
         {-0.0f, -0.0f, -0.0f},
         {-0.0f, -0.0f, -0.0f},
         {{-0.0f, -0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f, -0.0f}, {0, -0.0f, -0.0f, 0}}},
        {"an arc tangent's x of exactly 1 beside a small y",
         {0.1f, 0.2f, 0.3f},
         {1, 2, 3},
         {{0.9f, 0.3f, 1e-3f, 1}, {0.2f, 0.95f, 0.25f, 2}, {0.1f, 0.1f, 1, 3}}},
        {"an arc tangent's x of exactly 1 beside a y far above it",
         {0.1f, 0.2f, 0.3f},
         {1, 2, 3},
         {{0.9f, 0.3f, 0x1p62f, 1}, {0.2f, 0.95f, 0.25f, 2}, {0.1f, 0.1f, 1, 3}}},
        {"subnormal elements",
         {1e-40f, -1e-40f, 0.5f},
         {1e-45f, 0, -1e-45f},
         {{1e-40f, 1, 0, 0}, {1, -1e-40f, 0, 0}, {0, 0, 1e-45f, 0}}},
    };
    // The orders start with Z, X and Y in turn, so the single-axis steps, which read order[0]
    // alone, cover each axis. The third has a none entry in the middle.
    const MatrixRotationEulerID orders[][3] = {{EulerRotZ, EulerRotX, EulerRotY},
                                               {EulerRotX, EulerRotY, EulerRotZ},
                                               {EulerRotY, EulerRotNone, EulerRotZ}};
    for (const Trap& trap : traps) {
        for (const auto& order : orders) {
            Case c;
            std::copy(order, order + 3, c.order);
            std::copy(trap.angles, trap.angles + 3, c.angles);
            std::copy(trap.offset, trap.offset + 3, c.offset);
            std::memcpy(&c.m, &trap.m, sizeof c.m);
            c.X = full_product::M34ToXMMATRIX(c.m);
            const std::string where = std::string(trap.what) + ", order " +
                                      std::to_string(order[0]) + std::to_string(order[1]) +
                                      std::to_string(order[2]);
            expectSameBits("RotateMatrix", rotate, c, where);
            expectSameBits("UnRotateMatrix", unrotate, c, where);
            expectSameBits("EulerXYZToM34", compose, c, where);
            expectSameBits("M34ToEulerXYZ", decompose, c, where);
            expectSameBits("IdentifyM34", identify, c, where);
            // This operation and the two after it don't read the order, so they see the same input
            // for each of the three.
            expectSameBits("YPRXYZToM34", composeYawPitchRoll, c, where);
            expectSameBits("M34ToYPRXYZ", decomposeYawPitchRoll, c, where);
            expectSameBits("M34ToQuaternion", quaternion, c, where);
        }
    }
}

// Angles for the sines and cosines: a million bit patterns spread over all floats (every sign,
// exponent, NaN payload), every 97th float of [-pi, pi], and angles near the ends of the ranges
// where a reduction or a fold is skipped.
std::vector<float> sineCosineAngles() {
    std::vector<float> angles;
    // A 64-bit counter, because a 32-bit one could never exceed 0xffffffff and the loop would not
    // end. 4099 is odd, so the low bits vary too; the steps give 1,047,809 angles.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
        angles.push_back(floatOf(static_cast<std::uint32_t>(bits)));
    }
    // The bit patterns of positive floats rise with their values, so counting up from 0 walks from
    // zero to pi. Equal steps in bits give each full power of two the same share, about 86,480
    // angles per sign, so tiny angles are covered as densely as large ones.
    for (std::uint32_t bits = 0; bits <= bitsOf(3.14159274f); bits += 97) {
        angles.push_back(floatOf(bits));
        angles.push_back(-floatOf(bits));
    }
    for (float edge : {3.14f, 3.1399999f, 3.14159274f, 6.2831855f, 1.57079637f}) {
        for (int step = -64; step <= 64; ++step) {
            // A negative step wraps when cast to unsigned, and the addition wraps back, so -64
            // gives the float 64 places below the edge.
            const float near = floatOf(bitsOf(edge) + static_cast<std::uint32_t>(step));
            angles.push_back(near);
            angles.push_back(-near);
        }
    }
    return angles;
}

// Four angles at a time, as the rotations take them: the four-lane form, and the scalar form of
// the single decompositions' removals.
using SineCosineForm = void (*)(const float (&angles)[4], float (&s)[4], float (&c)[4]);

void fourLanes(const float (&angles)[4], float (&s)[4], float (&c)[4]) {
    using namespace quellmoor::math;
    // laneOf takes its lane as a template argument, so the lanes are written out and not looped
    // over.
    const SinesCosines lanes = sinesCosines(makeRow(angles[0], angles[1], angles[2], angles[3]));
    s[0] = laneOf<0>(lanes.s), s[1] = laneOf<1>(lanes.s), s[2] = laneOf<2>(lanes.s);
    s[3] = laneOf<3>(lanes.s);
    c[0] = laneOf<0>(lanes.c), c[1] = laneOf<1>(lanes.c), c[2] = laneOf<2>(lanes.c);
    c[3] = laneOf<3>(lanes.c);
}

void removalTurns(const float (&angles)[4], float (&s)[4], float (&c)[4]) {
    // The scalar form takes one angle at a time; the loop gives it the shape of SineCosineForm, so
    // one test can run both.
    for (int lane = 0; lane < 4; ++lane) {
        const quellmoor::math::ScalarTurn turn = quellmoor::math::scalarTurnOf(angles[lane]);
        s[lane] = turn.s;
        c[lane] = turn.c;
    }
}

// The sines and cosines behind every rotation, against the layer's XMScalarSinCos.
TEST(FastPath, SinCosFormsMatchXMScalarSinCos) {
    const std::vector<float> angles = sineCosineAngles();
    const struct {
        const char* name;
        SineCosineForm form;
    } forms[] = {{"four lanes", fourLanes}, {"removal turn", removalTurns}};
    for (const auto& form : forms) {
        int failures = 0;
        // The failure count is checked once per group of four, so a form that goes wrong stops
        // after 10 to 13 reported angles instead of millions.
        for (std::size_t i = 0; i + 4 <= angles.size() && failures < 10; i += 4) {
            const float four[4] = {angles[i], angles[i + 1], angles[i + 2], angles[i + 3]};
            float s[4], c[4];
            form.form(four, s, c);
            for (int lane = 0; lane < 4; ++lane) {
                float wantS, wantC;
                DirectX::XMScalarSinCos(&wantS, &wantC, four[lane]);
                // Sine and cosine are judged separately: each must match in its bits or be NaN on
                // both sides, so the sign of a zero counts.
                const bool same = (bitsOf(s[lane]) == bitsOf(wantS) ||
                                   (std::isnan(s[lane]) && std::isnan(wantS))) &&
                                  (bitsOf(c[lane]) == bitsOf(wantC) ||
                                   (std::isnan(c[lane]) && std::isnan(wantC)));
                if (!same) {
                    ++failures;
                    ADD_FAILURE() << form.name << ", angle "
                                  << quellmoor::test::describe(four[lane]) << ": got "
                                  << quellmoor::test::describe(s[lane]) << ", "
                                  << quellmoor::test::describe(c[lane]) << ", want "
                                  << quellmoor::test::describe(wantS) << ", "
                                  << quellmoor::test::describe(wantC);
                }
            }
        }
    }
}

// One operation of the sweep: how to draw its inputs and how to run it.
struct SweptOperation {
    const char* name;
    Run run;
    int cases;
    // Must fill the fields of Case that run reads; a field it leaves out keeps its default in all
    // cases of the sweep.
    void (*draw)(SweepInputs&, Case&);
};

void drawAxisStep(SweepInputs& in, Case& c) {
    c.order[0] = in.axis();
    c.angles[0] = in.angle();
    in.matrix(c.X);
}

// m keeps its zeros, as the compositions take it as output. The yaw, pitch and roll form shares
// this draw and leaves the order unread.
void drawComposition(SweepInputs& in, Case& c) {
    for (auto& id : c.order) id = in.axis();
    for (float& a : c.angles) a = in.angle();
    for (float& t : c.offset) t = in.offset();
}

void drawDecomposition(SweepInputs& in, Case& c) {
    for (auto& id : c.order) id = in.axis();
    for (float& a : c.angles) a = in.special();  // left as they were for an order naming no axis
    in.transform(c.m);
    // A negative or NaN tolerance fails a check of the form |deviation| <= tolerance, even for a
    // deviation of 0, while -0.0 acts as 0.0 in it.
    const float tolerances[] = {0.0f, -0.0f, 1e-6f, 1e-3f, 1.0f, -1e-9f, quellmoor::test::kNaN};
    c.tolerance = tolerances[in.pick(std::size(tolerances))];
}

void PrintTo(const SweptOperation& operation, std::ostream* out) { *out << operation.name; }

class FastPathTable : public ::testing::TestWithParam<SweptOperation> {};

TEST_P(FastPathTable, SweepMatchesTheFullProductBitForBit) {
    const SweptOperation& operation = GetParam();
    // Each operation starts its own generator from the same seed, so its inputs don't depend on
    // which other tests run, and operations that share a draw function see the same cases.
    SweepInputs inputs(20261222u);
    int failures = 0;
    for (int i = 0; i < operation.cases && failures < 10; ++i) {
        Case c;
        operation.draw(inputs, c);
        const Outcome ours = operation.run(kLibrary, c);
        const Outcome reference = operation.run(kReference, c);
        const int index = ours.firstDifference(reference);
        if (index != -1) {
            ++failures;
            // Case i depends on the draws before it, so repeating it means running the sweep from
            // case 0.
            ADD_FAILURE() << operation.name << " case " << i << " differs at value " << index
                          << ": got " << ours.describe(index) << ", the reference gives "
                          << reference.describe(index);
        }
    }
}

// Each run is paired here with a draw that fills its fields: drawAxisStep, for example, leaves m
// zero and would give a decomposition nothing to measure.
INSTANTIATE_TEST_SUITE_P(
    EveryShortcut, FastPathTable,
    ::testing::Values(SweptOperation{"RotateMatrix", rotate, 200000, drawAxisStep},
                      SweptOperation{"UnRotateMatrix", unrotate, 200000, drawAxisStep},
                      SweptOperation{"EulerXYZToM34", compose, 200000, drawComposition},
                      SweptOperation{"M34ToEulerXYZ", decompose, 200000, drawDecomposition},
                      SweptOperation{"IdentifyM34", identify, 20000, drawDecomposition},
                      SweptOperation{"YPRXYZToM34", composeYawPitchRoll, 200000, drawComposition},
                      SweptOperation{"M34ToYPRXYZ", decomposeYawPitchRoll, 200000,
                                     drawDecomposition},
                      SweptOperation{"M34ToQuaternion", quaternion, 200000, drawDecomposition}),
    [](const ::testing::TestParamInfo<SweptOperation>& info) {
        return std::string(info.param.name);
    });

}  // namespace
