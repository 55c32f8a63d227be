// Every line of the reference data, computed with the real DirectXMath, must match.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "float_bits.h"
#include "vector_file.h"

namespace {

using quellmoor::test::floatOf;
using quellmoor::test::matchesExpected;
using quellmoor::test::sameResult;

// Arc tangents come from the C runtime. MinGW-w64's atan2f is one ulp away from glibc's in about
// one result in six, so on Windows what measures angles is compared within a tolerance, scaled by
// the line's largest value beyond 1 (a measured angle turns the elements of large matrices, and
// their sums cancel), and IdentifyM34, whose integer answer can flip at its tolerance boundary, is
// left to the other builds.
#ifdef _WIN32
constexpr bool kSameArcTangentAsReference = false;
#else
constexpr bool kSameArcTangentAsReference = true;
#endif
// Multiplied by the line's scale, which is at least 1: a line whose largest finite expected value
// is 50 allows a difference of 5e-4, and a line with nothing beyond 1 allows 1e-5.
constexpr float kArcTangentAllowance = 1e-5f;

// The kinds that hand back an angle taken out of a matrix. No other kind gets an allowance on any
// platform. ident is absent because its results are ints, which its own test compares for
// equality.
bool measuresAngles(const std::string& kind) {
    return kind == "unrot" || kind == "m2e" || kind == "m2y";
}

// The strict comparison comes first and is the only one where the arc tangents agree. In the
// tolerant branch a NaN or infinite difference fails the <= test, so a NaN result for a finite
// expected value is still a mismatch.
bool matchesReference(const std::string& kind, float actual, float expected, float lineScale) {
    if (matchesExpected(actual, expected)) return true;
    // Another runtime's arc tangent may give a NaN of the other sign, which the removal carries.
    return !kSameArcTangentAsReference && measuresAngles(kind) &&
           (sameResult(actual, expected) ||
            std::fabs(actual - expected) <= kArcTangentAllowance * lineScale);
}

using quellmoor::test::VectorLine;

// Reads a line's tokens from left to right, each call taking the next one, so the order of the
// calls must be the order of the fields in the file. It keeps a reference to the tokens, so the
// line they belong to must outlive it.
class Fields {
  public:
    explicit Fields(const std::vector<std::string>& tokens) : tokens_(tokens) {}
    float nextFloat() { return quellmoor::test::floatOfHexToken(next()); }
    int nextInt() { return std::stoi(next()); }
    MatrixRotationEulerID nextAxis() { return static_cast<MatrixRotationEulerID>(nextInt()); }
    // Row by row, with the size deduced from the array: a float[3][4] takes 12 tokens and a
    // float[4][4] takes 16.
    template <int Rows, int Columns>
    void nextFloats(float (&values)[Rows][Columns]) {
        for (auto& row : values)
            for (float& value : row) value = nextFloat();
    }
    DirectX::XMMATRIX nextMatrix() {
        float e[4][4];
        nextFloats(e);
        return quellmoor::test::matrixOf(e);
    }

  private:
    // A line with too few tokens makes at() throw std::out_of_range instead of reading past the
    // end.
    const std::string& next() { return tokens_.at(position_++); }
    const std::vector<std::string>& tokens_;
    std::size_t position_ = 0;
};

// The outcome of one line: the floats and ints the call produced, in the order of EXPECTED.
struct Outcome {
    // Kinds other than ident fill only floats, and ident fills only ints, so each test checks the
    // size of one vector against the expected tokens.
    std::vector<float> floats;
    std::vector<int> ints;
    void add(float value) { floats.push_back(value); }
    template <int Rows, int Columns>
    void add(const float (&values)[Rows][Columns]) {
        for (const auto& row : values)
            for (float value : row) add(value);
    }
    void add(const DirectX::XMMATRIX& X) { add(quellmoor::test::elementsOf(X).e); }
};

// Picks the call by the line's kind, reads its inputs in file order and adds the results in the
// order of the expected fields. A change to the field order of a kind in the generator has to be
// made here too.
Outcome run(const VectorLine& line) {
    Fields in(line.inputs);
    Outcome out;
    const std::string& kind = line.kind;
    if (kind == "sincos") {
        float s, c;
        DirectX::XMScalarSinCos(&s, &c, in.nextFloat());
        out.add(s);
        out.add(c);
    } else if (kind == "mul") {
        // A and B are read in separate statements because C++ leaves the evaluation order of
        // function arguments open; read inside the call, the two factors could change places.
        const DirectX::XMMATRIX A = in.nextMatrix();
        const DirectX::XMMATRIX B = in.nextMatrix();
        out.add(DirectX::XMMatrixMultiply(A, B));
    } else if (kind == "m2x") {
        float m[3][4];
        in.nextFloats(m);
        out.add(M34ToXMMATRIX(m));
    } else if (kind == "x2m") {
        float m[3][4];
        XMMATRIXToM34(in.nextMatrix(), m);
        out.add(m);
    } else if (kind == "quat") {
        float m[3][4];
        in.nextFloats(m);
        const DirectX::XMFLOAT4 q = M34ToQuaternion(m);
        for (float value : {q.x, q.y, q.z, q.w}) out.add(value);
    } else if (kind == "rot" || kind == "unrot") {
        const MatrixRotationEulerID id = in.nextAxis();
        DirectX::XMMATRIX X = in.nextMatrix();
        // For rot this is the angle to turn by. For unrot it is what the variable holds before the
        // call, so that an angle the call leaves unwritten still has a known value to compare.
        float angle = in.nextFloat();
        if (kind == "rot") {
            RotateMatrix(X, id, angle);
        } else {
            UnRotateMatrix(X, id, angle);
            // The angle goes before the matrix because unrot lines expect it first; the matrix is
            // then added for both kinds.
            out.add(angle);
        }
        out.add(X);
    } else if (kind == "e2m") {
        // Inside braces the initializers run from left to right, so the three tokens land in
        // order[0], order[1] and order[2]. The same holds for the angles below.
        MatrixRotationEulerID order[3] = {in.nextAxis(), in.nextAxis(), in.nextAxis()};
        float angles[3] = {in.nextFloat(), in.nextFloat(), in.nextFloat()};
        const float x = in.nextFloat(), y = in.nextFloat(), z = in.nextFloat();
        float m[3][4];
        EulerXYZToM34(angles, x, y, z, m, order);
        out.add(m);
    } else if (kind == "m2e") {
        MatrixRotationEulerID order[3] = {in.nextAxis(), in.nextAxis(), in.nextAxis()};
        // The starting angles come from the line, as an angle that the call doesn't write must be
        // compared with a value the file knows.
        float angles[3] = {in.nextFloat(), in.nextFloat(), in.nextFloat()};
        float m[3][4];
        in.nextFloats(m);
        float x, y, z;
        M34ToEulerXYZ(angles, x, y, z, m, order);
        for (float value : {angles[0], angles[1], angles[2], x, y, z}) out.add(value);
    } else if (kind == "ident") {
        float m[3][4];
        in.nextFloats(m);
        const float tolerance = in.nextFloat();
        MatrixRotationEulerID order[3] = {in.nextAxis(), in.nextAxis(), in.nextAxis()};
        // Given to the call but not compared: ident lines expect only the three ints of order,
        // which also start from values in the line.
        MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
        IdentifyM34(m, order, axes, tolerance);
        for (MatrixRotationEulerID id : order) out.ints.push_back(id);
    } else if (kind == "y2m") {
        const float yaw = in.nextFloat(), pitch = in.nextFloat(), roll = in.nextFloat();
        const float x = in.nextFloat(), y = in.nextFloat(), z = in.nextFloat();
        float m[3][4];
        YPRXYZToM34(yaw, pitch, roll, x, y, z, m);
        out.add(m);
    } else if (kind == "m2y") {
        float m[3][4];
        in.nextFloats(m);
        float yaw, pitch, roll, x, y, z;
        M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
        for (float value : {yaw, pitch, roll, x, y, z}) out.add(value);
    } else {
        // This failure doesn't stop the function, so the caller gets an empty outcome, and its
        // size check ends the test if the line expects any values.
        ADD_FAILURE() << "unknown kind " << kind << " on line " << line.lineNumber;
    }
    return out;
}

TEST(ReferenceVectors, EveryLineMatchesTheRealDirectXMath) {
    const std::vector<VectorLine> lines =
        quellmoor::test::readVectorFile(QUELLMOOR_TRANSFORM_VECTORS);
    ASSERT_FALSE(lines.empty()) << "no reference data at " << QUELLMOOR_TRANSFORM_VECTORS;

    for (const VectorLine& line : lines) {
        if (line.kind == "ident") continue;  // IdentifyLinesMatchTheRealDirectXMath
        SCOPED_TRACE("line " + std::to_string(line.lineNumber) + " (" + line.kind + ")");
        const Outcome out = run(line);
        // The sizes must agree before the loop below indexes wanted by the positions of
        // out.floats.
        ASSERT_EQ(out.floats.size(), line.expected.size());
        std::vector<float> wanted;
        // The allowance depends on the whole line, so every expected value is converted before the
        // first is compared. Expected values 0.5, -50 and NaN give a scale of 50.
        float lineScale = 1.0f;
        for (Fields expected(line.expected); wanted.size() < line.expected.size();) {
            wanted.push_back(expected.nextFloat());
            // An infinite scale would make the allowance infinite and let any finite result pass,
            // so only finite values count.
            if (std::isfinite(wanted.back()))
                lineScale = std::fmax(lineScale, std::fabs(wanted.back()));
        }
        for (std::size_t i = 0; i < out.floats.size(); ++i) {
            const float want = wanted[i];
            // EXPECT rather than ASSERT, so that one run reports every value of the line that
            // differs.
            EXPECT_TRUE(matchesReference(line.kind, out.floats[i], want, lineScale))
                << "value " << i << ": got " << quellmoor::test::describe(out.floats[i])
                << ", want " << quellmoor::test::describe(want);
        }
    }
}

TEST(ReferenceVectors, IdentifyLinesMatchTheRealDirectXMath) {
    if (!kSameArcTangentAsReference) {
        GTEST_SKIP()
            << "this C runtime's atan2f differs from the reference's by one ulp, which can "
               "move IdentifyM34 across its tolerance";
    }
    const std::vector<VectorLine> lines =
        quellmoor::test::readVectorFile(QUELLMOOR_TRANSFORM_VECTORS);
    ASSERT_FALSE(lines.empty()) << "no reference data at " << QUELLMOOR_TRANSFORM_VECTORS;

    // Counted so that a data file without ident lines fails at the end instead of passing with
    // nothing compared.
    int identifyLines = 0;
    for (const VectorLine& line : lines) {
        if (line.kind != "ident") continue;
        ++identifyLines;
        SCOPED_TRACE("line " + std::to_string(line.lineNumber));
        const Outcome out = run(line);
        Fields expected(line.expected);
        // Checked first, so that nextInt below can't run past the last expected token.
        ASSERT_EQ(out.ints.size(), line.expected.size());
        for (int value : out.ints) EXPECT_EQ(value, expected.nextInt());
    }
    EXPECT_GT(identifyLines, 0) << "the reference data has no ident lines";
}

}  // namespace
