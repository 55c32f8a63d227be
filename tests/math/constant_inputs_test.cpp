// The overloads for constant inputs: every call that compiled against the exported functions
// alone still calls them, calls with constants compile, and both give the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <type_traits>
#include <utility>

#include "float_bits.h"
#include "random_transforms.h"

namespace {

using namespace quellmoor::test;

using Order = MatrixRotationEulerID[3];
using Angles = float[3];

// Each function's two declarations, as the header gives them: a missing one does not compile.
using RotateExported = void (*)(DirectX::XMMATRIX&, MatrixRotationEulerID, float&);
using RotateForConstants = void (*)(DirectX::XMMATRIX&, MatrixRotationEulerID, const float&);
using ComposeExported = void (*)(float (&)[3], const float&, const float&, const float&,
                                 float (&)[3][4], MatrixRotationEulerID (&)[3]);
using ComposeForConstants = void (*)(const float (&)[3], const float&, const float&, const float&,
                                     float (&)[3][4], const MatrixRotationEulerID (&)[3]);
using DecomposeExported = void (*)(float (&)[3], float&, float&, float&, const float (&)[3][4],
                                   MatrixRotationEulerID (&)[3]);
using DecomposeForConstants = void (*)(float (&)[3], float&, float&, float&, const float (&)[3][4],
                                       const MatrixRotationEulerID (&)[3]);
using BatchExported = void (*)(float (*)[3], float*, float*, float*, const float (*)[3][4],
                               MatrixRotationEulerID (&)[3], std::size_t);
using BatchForConstants = void (*)(float (*)[3], float*, float*, float*, const float (*)[3][4],
                                   const MatrixRotationEulerID (&)[3], std::size_t);

// Overload resolution between two declarations of these types, told apart by what it returns.
struct Exported {};
struct ForConstants {};

// Only the specialization for pointers to functions returning void is defined, so an alias of
// another shape stops the compile instead of giving a wrong answer.
template <class Picked, class Function>
struct Candidate;
// Turns one function pointer type into a function object with the same parameter list, which lets
// overload resolution run on the types alone.
template <class Picked, class... Parameters>
struct Candidate<Picked, void (*)(Parameters...)> {
    // Needs no body, because it is named only inside decltype; the tag it returns tells which
    // declaration won.
    Picked operator()(Parameters...) const;
};
// The using declarations put both call operators into one overload set. Without them, the name
// would be found in two bases and every call would be ambiguous.
template <class ExportedFunction, class ConstantsFunction>
struct TwoOverloads : Candidate<Exported, ExportedFunction>,
                      Candidate<ForConstants, ConstantsFunction> {
    using Candidate<Exported, ExportedFunction>::operator();
    using Candidate<ForConstants, ConstantsFunction>::operator();
};

// declval keeps the value category: float& stands for a modifiable lvalue, const float& for a
// constant and plain float for a temporary. A call that fits neither overload, or both equally
// well, does not compile.
template <class Overloads, class... Arguments>
using Picks = decltype(std::declval<Overloads>()(std::declval<Arguments>()...));

using Rotate = TwoOverloads<RotateExported, RotateForConstants>;
using Compose = TwoOverloads<ComposeExported, ComposeForConstants>;
using Decompose = TwoOverloads<DecomposeExported, DecomposeForConstants>;
using Batch = TwoOverloads<BatchExported, BatchForConstants>;

using X = DirectX::XMMATRIX&;
using Id = MatrixRotationEulerID;

// Modifiable lvalues, the only call forms that compiled before: the exported function.
static_assert(std::is_same_v<Picks<Rotate, X, Id, float&>, Exported>);
// The three offsets are const float& in both overloads, so a lvalue, a constant and a temporary
// can be mixed here without affecting the choice. The angles and the order decide it, since
// binding without an added const ranks better.
static_assert(
    std::is_same_v<Picks<Compose, Angles&, float&, const float&, float, float (&)[3][4], Order&>,
                   Exported>);
// The matrix is read through a const reference in both overloads, so passing a modifiable one
// leaves the order as the only argument that decides.
static_assert(
    std::is_same_v<Picks<Decompose, Angles&, float&, float&, float&, float (&)[3][4], Order&>,
                   Exported>);
static_assert(std::is_same_v<Picks<Decompose, Angles&, float&, float&, float&, const M34&, Order&>,
                             Exported>);
static_assert(std::is_same_v<
              Picks<Batch, float (*)[3], float*, float*, float*, const M34*, Order&, std::size_t>,
              Exported>);
// The int count and the modifiable matrix pointer need the same conversions in both overloads, so
// they cancel out and the order decides again.
static_assert(std::is_same_v<Picks<Batch, float (*)[3], float*, float*, float*, M34*, Order&, int>,
                             Exported>);

// Constants, temporaries and const arrays: the overload for constants.
static_assert(std::is_same_v<Picks<Rotate, X, Id, const float&>, ForConstants>);
// A temporary cannot bind to float&, which leaves the const float& overload as the only viable
// one.
static_assert(std::is_same_v<Picks<Rotate, X, Id, float>, ForConstants>);
// A double must first become a temporary float, and that too binds only to const float&.
static_assert(std::is_same_v<Picks<Rotate, X, Id, double>, ForConstants>);
// One constant argument is enough: const angles rule out the exported function, and the modifiable
// order simply gains a const.
static_assert(
    std::is_same_v<Picks<Compose, const Angles&, float, float, float, M34&, Order&>, ForConstants>);
static_assert(
    std::is_same_v<Picks<Compose, Angles&, float, float, float, M34&, const Order&>, ForConstants>);
static_assert(std::is_same_v<Picks<Compose, const Angles&, float, float, float, M34&, const Order&>,
                             ForConstants>);
// Array temporaries, the types that braced lists would create, bind only to references to const
// arrays.
static_assert(
    std::is_same_v<Picks<Compose, Angles&&, float, float, float, M34&, Order&&>, ForConstants>);
static_assert(std::is_same_v<Picks<Decompose, Angles&, float&, float&, float&, M34&, const Order&>,
                             ForConstants>);
static_assert(std::is_same_v<Picks<Batch, float (*)[3], float*, float*, float*, const M34*,
                                   const Order&, std::size_t>,
                             ForConstants>);

// The real names take every one of these forms, with no ambiguity.
struct CallsRotate {
    // Naming the call in the return type makes a bad or ambiguous call a substitution failure, so
    // is_invocable_v answers false instead of stopping the compile. That is what lets the negative
    // assertions further down be written at all.
    template <class... Arguments>
    auto operator()(Arguments&&... arguments) const
        -> decltype(RotateMatrix(std::forward<Arguments>(arguments)...));
};
struct CallsCompose {
    template <class... Arguments>
    auto operator()(Arguments&&... arguments) const
        -> decltype(EulerXYZToM34(std::forward<Arguments>(arguments)...));
};
// Covers the single form and the batch form, which share one name; the seventh argument, the
// count, separates them.
struct CallsDecompose {
    template <class... Arguments>
    auto operator()(Arguments&&... arguments) const
        -> decltype(M34ToEulerXYZ(std::forward<Arguments>(arguments)...));
};
static_assert(std::is_invocable_v<CallsRotate, X, Id, float&>);
static_assert(std::is_invocable_v<CallsRotate, X, Id, const float&>);
static_assert(std::is_invocable_v<CallsRotate, X, Id, float>);
static_assert(std::is_invocable_v<CallsCompose, Angles&, float, float, float, M34&, Order&>);
static_assert(std::is_invocable_v<CallsCompose, const Angles&, float, float, float, M34&, Order&>);
static_assert(std::is_invocable_v<CallsCompose, Angles&, float, float, float, M34&, const Order&>);
static_assert(
    std::is_invocable_v<CallsDecompose, Angles&, float&, float&, float&, const M34&, Order&>);
static_assert(
    std::is_invocable_v<CallsDecompose, Angles&, float&, float&, float&, const M34&, const Order&>);
static_assert(std::is_invocable_v<CallsDecompose, float (*)[3], float*, float*, float*, const M34*,
                                  Order&, std::size_t>);
static_assert(std::is_invocable_v<CallsDecompose, float (*)[3], float*, float*, float*, const M34*,
                                  const Order&, std::size_t>);
// Outputs stay outputs: a constant cannot take a result.
static_assert(!std::is_invocable_v<CallsDecompose, const Angles&, float&, float&, float&,
                                   const M34&, const Order&>);
// Const angles and a const order are acceptable here, so the const matrix, which is the output, is
// what makes the call fail.
static_assert(!std::is_invocable_v<CallsCompose, const Angles&, float, float, float, const M34&,
                                   const Order&>);

// Each static_cast to an exact pointer type picks one function out of the overload set. Comparing
// the addresses then shows that the pair are separate functions and not one function reached
// through two names.
TEST(ConstantInputs, TheTwoDeclarationsOfEachAreDifferentFunctions) {
    EXPECT_NE(reinterpret_cast<void*>(static_cast<RotateExported>(&RotateMatrix)),
              reinterpret_cast<void*>(static_cast<RotateForConstants>(&RotateMatrix)));
    EXPECT_NE(reinterpret_cast<void*>(static_cast<ComposeExported>(&EulerXYZToM34)),
              reinterpret_cast<void*>(static_cast<ComposeForConstants>(&EulerXYZToM34)));
    EXPECT_NE(reinterpret_cast<void*>(static_cast<DecomposeExported>(&M34ToEulerXYZ)),
              reinterpret_cast<void*>(static_cast<DecomposeForConstants>(&M34ToEulerXYZ)));
    // The same name as the pair above, but the batch aliases carry the pointer parameters and the
    // count, so these casts pick the other two overloads.
    EXPECT_NE(reinterpret_cast<void*>(static_cast<BatchExported>(&M34ToEulerXYZ)),
              reinterpret_cast<void*>(static_cast<BatchForConstants>(&M34ToEulerXYZ)));
}

// Edge cases for the angle: both signed zeros, values beside the quarter and half turns, one
// beyond a full turn, a huge one, a subnormal (1e-40f is below the smallest normal float, about
// 1.18e-38), infinity and NaN.
const float kAngles[] = {0.5f,  -0.0f, 0.0f,   kNearestHalfPi, kNearestPi,
                         -7.0f, 1e10f, 1e-40f, kInfinity,      kNaN};
constexpr std::size_t kAngleCount = sizeof kAngles / sizeof kAngles[0];
// Inputs::id() draws an index from 0 to 4 into this array, so its length and that range must
// change together.
const MatrixRotationEulerID kIds[] = {EulerRotX, EulerRotZ, EulerRotY, EulerRotNone,
                                      static_cast<MatrixRotationEulerID>(-1)};

// Orders, angles and matrices from a seed, so a failing case can be run again.
class Inputs {
  public:
    // Both generators start from the same seed but advance separately: ids draw from engine_,
    // angles and offsets from random_. Drawing more ids therefore leaves the sequence of angles
    // unchanged.
    explicit Inputs(unsigned seed) : engine_(seed), random_(seed) {}
    MatrixRotationEulerID id() { return kIds[std::uniform_int_distribution<int>(0, 4)(engine_)]; }
    float angle() { return random_.angle(-4.0f, 4.0f); }
    // Builds the matrix with modifiable angles and a modifiable order, so the exported function
    // makes it. Both overloads under test later read that same matrix.
    void matrix(M34& m) {
        float angles[3] = {angle(), angle(), angle()};
        Order order = {EulerRotZ, EulerRotX, EulerRotY};
        EulerXYZToM34(angles, random_.offset(), random_.offset(), random_.offset(), m, order);
    }

  private:
    std::mt19937 engine_;
    RandomTransforms random_;
};

// Returning by value makes the call a temporary. The loop variable itself is a modifiable lvalue
// and would pick the exported function.
float rvalueOf(float value) { return value; }

// Compares bits and not values: with ==, a NaN would differ from itself and -0.0f would equal
// 0.0f, hiding a changed sign.
void expectSameBits(const DirectX::XMMATRIX& a, const DirectX::XMMATRIX& b) {
    const Elements ea = elementsOf(a), eb = elementsOf(b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bitsOf(ea.e[r][c]), bitsOf(eb.e[r][c])) << r << "," << c;
}

void expectSameBits(const float (&a)[3][4], const float (&b)[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(bitsOf(a[r][c]), bitsOf(b[r][c])) << r << "," << c;
}

TEST(ConstantInputs, RotateMatrixTakesAConstantAngleWithTheSameBits) {
    // The upper left block is a rotation (0.6 squared plus 0.8 squared is 1), and the last offset
    // is -0.0f so that the sign of a zero is part of the comparison.
    const M34 start = {{0.6f, -0.8f, 0.0f, 5.0f}, {0.8f, 0.6f, 0.0f, 6.0f}, {0, 0, 1.0f, -0.0f}};
    // Five ids by ten angles gives 50 cases. Each call gets a fresh conversion of start, because
    // RotateMatrix changes the matrix it is given.
    for (MatrixRotationEulerID id : kIds) {
        for (float value : kAngles) {
            SCOPED_TRACE(::testing::Message() << "id " << id << ", angle " << value);
            DirectX::XMMATRIX exported = M34ToXMMATRIX(start);
            float angle = value;
            RotateMatrix(exported, id, angle);
            // The exported function takes the angle by modifiable reference, so this checks that
            // it leaves the caller's value alone; bits are compared because the value may be NaN.
            EXPECT_EQ(bitsOf(angle), bitsOf(value));

            DirectX::XMMATRIX constant = M34ToXMMATRIX(start);
            const float constantAngle = value;
            RotateMatrix(constant, id, constantAngle);
            expectSameBits(constant, exported);

            DirectX::XMMATRIX temporary = M34ToXMMATRIX(start);
            RotateMatrix(temporary, id, rvalueOf(value));
            expectSameBits(temporary, exported);
        }
    }
    DirectX::XMMATRIX literal = M34ToXMMATRIX(start);
    RotateMatrix(literal, EulerRotY, 0.5f);
    DirectX::XMMATRIX exported = M34ToXMMATRIX(start);
    float half = 0.5f;
    RotateMatrix(exported, EulerRotY, half);
    expectSameBits(literal, exported);
}

TEST(ConstantInputs, EulerXYZToM34TakesConstantAnglesAndOrderWithTheSameBits) {
    Inputs random(23);
    for (std::size_t round = 0; round < 200; ++round) {
        // The ids are drawn independently, so an order may repeat an axis or hold ids that name
        // none.
        const MatrixRotationEulerID order[3] = {random.id(), random.id(), random.id()};
        // Rounds 0 to 9 put each entry of kAngles in the first place; from round 10 on, the first
        // angle is random like the others.
        const float angles[3] = {round < kAngleCount ? kAngles[round] : random.angle(),
                                 random.angle(), random.angle()};
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // Modifiable copies of the same values are what select the exported function; the const
        // originals select the other overload.
        float mutableAngles[3] = {angles[0], angles[1], angles[2]};
        MatrixRotationEulerID mutableOrder[3] = {order[0], order[1], order[2]};
        float exported[3][4];
        EulerXYZToM34(mutableAngles, 1.0f, -0.0f, 3.0f, exported, mutableOrder);

        // One result for each way to reach the overload for constants: both arrays const, only the
        // angles, only the order.
        float bothConstant[3][4], anglesConstant[3][4], orderConstant[3][4];
        EulerXYZToM34(angles, 1.0f, -0.0f, 3.0f, bothConstant, order);
        EulerXYZToM34(angles, 1.0f, -0.0f, 3.0f, anglesConstant, mutableOrder);
        EulerXYZToM34(mutableAngles, 1.0f, -0.0f, 3.0f, orderConstant, order);
        expectSameBits(bothConstant, exported);
        expectSameBits(anglesConstant, exported);
        expectSameBits(orderConstant, exported);
    }
    float braced[3][4], exported[3][4];
    // Braced lists can initialize a reference to a const array but not one to a modifiable array,
    // so this call compiles only through the overload for constants.
    EulerXYZToM34({0.5f, 0.25f, -0.75f}, 1.0f, 2.0f, 3.0f, braced,
                  {EulerRotZ, EulerRotX, EulerRotY});
    float angles[3] = {0.5f, 0.25f, -0.75f};
    Order order = {EulerRotZ, EulerRotX, EulerRotY};
    EulerXYZToM34(angles, 1.0f, 2.0f, 3.0f, exported, order);
    expectSameBits(braced, exported);
}

TEST(ConstantInputs, M34ToEulerXYZTakesAConstantOrderWithTheSameBits) {
    Inputs random(32);
    constexpr std::size_t kCount = 40;
    M34 matrices[kCount];
    for (M34& m : matrices) random.matrix(m);
    // A NaN and a negative zero are planted after the random fill, so both the single and the
    // batch calls meet them in every round.
    matrices[0][0][0] = kNaN;
    matrices[1][1][2] = -0.0f;
    // The matrices stay the same through all 60 rounds; only the order changes.
    for (int round = 0; round < 60; ++round) {
        const MatrixRotationEulerID order[3] = {random.id(), random.id(), random.id()};
        MatrixRotationEulerID mutableOrder[3] = {order[0], order[1], order[2]};
        SCOPED_TRACE(::testing::Message() << "round " << round);
        for (const M34& m : matrices) {
            // Both sides start from the same 7.0f, so an angle that a call left unwritten would
            // still compare equal. The offsets have no starting value, so the comparisons below
            // rely on both calls writing them.
            float exported[3] = {7.0f, 7.0f, 7.0f}, constant[3] = {7.0f, 7.0f, 7.0f};
            float x, y, z, cx, cy, cz;
            M34ToEulerXYZ(exported, x, y, z, m, mutableOrder);
            M34ToEulerXYZ(constant, cx, cy, cz, m, order);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(bitsOf(constant[i]), bitsOf(exported[i]));
            EXPECT_EQ(bitsOf(cx), bitsOf(x));
            EXPECT_EQ(bitsOf(cy), bitsOf(y));
            EXPECT_EQ(bitsOf(cz), bitsOf(z));
        }
        float exported[kCount][3] = {}, constant[kCount][3] = {};
        float x[kCount], y[kCount], z[kCount], cx[kCount], cy[kCount], cz[kCount];
        // The count selects the batch form, and the arrays decay to pointers to their first
        // elements. Every array must hold at least kCount entries.
        M34ToEulerXYZ(exported, x, y, z, matrices, mutableOrder, kCount);
        M34ToEulerXYZ(constant, cx, cy, cz, matrices, order, kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            for (int a = 0; a < 3; ++a) EXPECT_EQ(bitsOf(constant[i][a]), bitsOf(exported[i][a]));
            EXPECT_EQ(bitsOf(cx[i]), bitsOf(x[i]));
            EXPECT_EQ(bitsOf(cy[i]), bitsOf(y[i]));
            EXPECT_EQ(bitsOf(cz[i]), bitsOf(z[i]));
        }
    }
}

TEST(ConstantInputs, M34NamesTheTwelveFloats) {
    static_assert(std::is_same_v<M34, float[3][4]>);
    M34 m;
    YPRXYZToM34(0.3f, 0.2f, 0.1f, 1.0f, 2.0f, 3.0f, m);
    float yaw, pitch, roll, x, y, z;
    M34ToYPRXYZ(yaw, pitch, roll, x, y, z, m);
    // A tolerance replaces the bit comparison here, because the angle goes through sines and
    // cosines and back, and each step rounds.
    EXPECT_NEAR(yaw, 0.3f, 1e-6f);
}

}  // namespace
