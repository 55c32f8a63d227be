// The transform math against glm, Eigen and the same work written by hand from the layer.
#define GLM_ENABLE_EXPERIMENTAL
#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>
#include <QuellmoorCommon/math/detail/arc_tangent.h>
#include <QuellmoorCommon/math/detail/batch_paths.h>
#include <QuellmoorCommon/math/detail/sine_cosine_polynomials.h>
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/mat4x4.hpp>
#include <vector>

#include "../tests/math/full_product_reference.h"
#include "batch_inputs.h"
#include "bench_inputs.h"
#include "bench_loops.h"
#include "euler_order_loops.h"
#include "replica_chain.h"

namespace {

using namespace quellmoor::bench;

glm::mat4 glmMatrixOf(const float (&m)[3][4]) {
    glm::mat4 g(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) g[c][r] = m[r][c];
    return g;
}

Eigen::Matrix3f eigenRotationOf(const float (&m)[3][4]) {
    Eigen::Matrix3f e;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e(r, c) = m[r][c];
    return e;
}

const std::vector<glm::mat4>& glmPoses() {
    static const std::vector<glm::mat4> table = [] {
        std::vector<glm::mat4> result;
        for (const Pose& pose : poses()) result.push_back(glmMatrixOf(pose.m));
        return result;
    }();
    return table;
}

const std::vector<Eigen::Matrix3f>& eigenPoses() {
    static const std::vector<Eigen::Matrix3f> table = [] {
        std::vector<Eigen::Matrix3f> result;
        for (const Pose& pose : poses()) result.push_back(eigenRotationOf(pose.m));
        return result;
    }();
    return table;
}

// --- yaw, pitch, roll -------------------------------------------------------------------------

void YPRXYZToM34_ours(benchmark::State& state) {
    const auto& in = poses();
    float m[3][4];
    rowLoop(state, [&](std::size_t i) {
        const Pose& p = in[i];
        YPRXYZToM34(p.yaw, p.pitch, p.roll, p.x, p.y, p.z, m);
        benchmark::DoNotOptimize(m);
    });
}

void YPRXYZToM34_glm(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const Pose& p = in[i];
        glm::mat4 g = glm::yawPitchRoll(p.yaw, p.pitch, p.roll);
        g[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
        benchmark::DoNotOptimize(g);
    });
}

void M34ToYPRXYZ_ours(benchmark::State& state) {
    const auto& in = poses();
    float yaw, pitch, roll, x, y, z;
    rowLoop(state, [&](std::size_t i) {
        M34ToYPRXYZ(yaw, pitch, roll, x, y, z, in[i].m);
        benchmark::DoNotOptimize(yaw);
        benchmark::DoNotOptimize(pitch);
        benchmark::DoNotOptimize(roll);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(z);
    });
}

void M34ToYPRXYZ_glm(benchmark::State& state) {
    const auto& in = glmPoses();
    float yaw, pitch, roll;
    rowLoop(state, [&](std::size_t i) {
        glm::extractEulerAngleYXZ(in[i], yaw, pitch, roll);
        const glm::vec4 translation = in[i][3];
        benchmark::DoNotOptimize(yaw);
        benchmark::DoNotOptimize(pitch);
        benchmark::DoNotOptimize(roll);
        benchmark::DoNotOptimize(translation);
    });
}

// --- Euler sequences, order (Z, X, Y) --------------------------------------------------------

// The angles of each pose in the order (Z, X, Y), kept as a caller of EulerXYZToM34 keeps them,
// in an array in memory: the peers read theirs from the poses in place, and so does ours.
struct OrderedAngles {
    float angles[3];
};

std::vector<OrderedAngles>& orderedAngles() {
    static std::vector<OrderedAngles> table = [] {
        std::vector<OrderedAngles> result;
        for (const Pose& pose : poses()) result.push_back({{pose.roll, pose.pitch, pose.yaw}});
        return result;
    }();
    return table;
}

void EulerXYZToM34_ours(benchmark::State& state) {
    const auto& in = poses();
    auto& angles = orderedAngles();
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    float m[3][4];
    rowLoop(state, [&](std::size_t i) {
        const Pose& p = in[i];
        EulerXYZToM34(angles[i].angles, p.x, p.y, p.z, m, order);
        benchmark::DoNotOptimize(m);
    });
}

void EulerXYZToM34_glm(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const Pose& p = in[i];
        glm::mat4 g = glm::eulerAngleYXZ(p.yaw, p.pitch, p.roll);
        g[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
        benchmark::DoNotOptimize(g);
    });
}

void EulerXYZToM34_eigen(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const Pose& p = in[i];
        Eigen::Matrix<float, 3, 4> e;
        e.leftCols<3>() = (Eigen::AngleAxisf(p.yaw, Eigen::Vector3f::UnitY()) *
                           Eigen::AngleAxisf(p.pitch, Eigen::Vector3f::UnitX()) *
                           Eigen::AngleAxisf(p.roll, Eigen::Vector3f::UnitZ()))
                              .toRotationMatrix();
        e.col(3) = Eigen::Vector3f(p.x, p.y, p.z);
        benchmark::DoNotOptimize(e);
    });
}

void M34ToEulerXYZ_ours(benchmark::State& state) {
    libraryInOrder<EulerRotZ, EulerRotX, EulerRotY>(state);
}

void M34ToEulerXYZ_eigen(benchmark::State& state) {
    const auto& in = eigenPoses();
    const auto& translations = poses();
    rowLoop(state, [&](std::size_t i) {
        const Eigen::Vector3f angles = in[i].eulerAngles(1, 0, 2);
        const float* t = &translations[i].m[0][3];
        benchmark::DoNotOptimize(angles);
        benchmark::DoNotOptimize(t);
    });
}

// The floor of one decomposition at these bits: each angle is measured on the matrix from which
// the one before was removed, with that angle's sine and cosine, so three arc tangents of the C
// runtime and two XMScalarSinCos form one chain in which every step waits for the one before.
// Here they are joined by nothing else: each arc tangent reads the previous cosine or sine and
// cosine directly. The single calls take XMScalarSinCos's bits by a shorter way (an arc
// tangent's angle needs no reduction, and the fold is taken without a branch), so they may run
// below it.
void Decomposition_chain_floor(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const float(&m)[3][4] = in[i].m;
        float s, c;
        const float yaw = std::atan2(m[0][2], m[2][2]);
        DirectX::XMScalarSinCos(&s, &c, -yaw);
        const float pitch = std::atan2(m[1][2], c);
        DirectX::XMScalarSinCos(&s, &c, pitch);
        const float roll = std::atan2(s, c);
        const float* t = &m[0][3];
        benchmark::DoNotOptimize(yaw);
        benchmark::DoNotOptimize(pitch);
        benchmark::DoNotOptimize(roll);
        benchmark::DoNotOptimize(t);
    });
}

// The chain floor with the arithmetic between its steps that the results' bits need: each
// removal's shortcut product on the elements that the next measurement reads (two products
// and a sum each), and nothing else (none of the checks that send a row to the full product).
// The single decompositions make the same products, and their shorter sine and cosine takes them
// below this row too; its distance from the floor is what the products cost.
void Decomposition_chain_with_removals(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const float(&m)[3][4] = in[i].m;
        float s, c;
        const float yaw = std::atan2(m[0][2], m[2][2]);
        DirectX::XMScalarSinCos(&s, &c, -yaw);
        // Rows 0 and 2 of the XMMATRIX without the yaw: x c + z s, y, z c + x (-s).
        const float x0 = m[0][0] * c + m[2][0] * s, z0 = m[2][0] * c + m[0][0] * -s;
        const float y0 = m[1][0] * 1.0f + m[1][0] * 0.0f;
        const float y2 = m[1][2] * 1.0f + m[1][2] * 0.0f, z2 = m[2][2] * c + m[0][2] * -s;
        const float removal = std::atan2(y2, z2);
        DirectX::XMScalarSinCos(&s, &c, removal);
        // Row 0 without the pitch: x, y c + z (-s).
        const float roll = std::atan2(y0 * c + z0 * -s, x0 * 1.0f + x0 * 0.0f);
        const float* t = &m[0][3];
        benchmark::DoNotOptimize(yaw);
        benchmark::DoNotOptimize(removal);
        benchmark::DoNotOptimize(roll);
        benchmark::DoNotOptimize(t);
    });
}

// The true floor of a single decomposition at its bits: the chain atan2f -> sine and cosine
// without XMScalarSinCos's reduction (floorSineCosine, replica_chain.h) -> a removal's products
// -> atan2f -> sine and cosine -> products -> atan2f, written by hand on glibc 2.36's atan2f
// replica inlined (the single calls take it where the probes prove it the runtime's); the
// products are the removals' shortcut terms.
struct ChainAngles {
    float yaw, removal, roll;
};

inline ChainAngles replicaChain(const float (&m)[3][4]) {
    using quellmoor::math::glibc236::arcTangent2;
    const float yaw = arcTangent2(m[0][2], m[2][2]);
    FloorTurn t = floorSineCosine(-yaw);
    const float x0 = m[0][0] * t.c + m[2][0] * t.s, z0 = m[2][0] * t.c + m[0][0] * -t.s;
    const float z2 = m[2][2] * t.c + m[0][2] * -t.s;
    const float removal = arcTangent2(m[1][2], z2);
    t = floorSineCosine(removal);
    const float roll = arcTangent2(m[1][0] * t.c + z0 * -t.s, x0);
    return {yaw, removal, roll};
}

void Decomposition_replica_chain(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const ChainAngles a = replicaChain(in[i].m);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(&in[i].m[0][3]);
    });
}

void Decomposition_replica_chain_dependent(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const ChainAngles a = replicaChain(in[i].m);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(&in[i].m[0][3]);
        return a.roll;
    });
}

void M34ToYPRXYZ_ours_dependent(benchmark::State& state) {
    const auto& in = poses();
    float yaw, pitch, roll, x, y, z;
    rowLoop(state, [&](std::size_t i) {
        M34ToYPRXYZ(yaw, pitch, roll, x, y, z, in[i].m);
        benchmark::DoNotOptimize(yaw);
        benchmark::DoNotOptimize(pitch);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(z);
        return roll;
    });
}

void M34ToEulerXYZ_ours_dependent(benchmark::State& state) {
    libraryInOrderDependent<EulerRotZ, EulerRotX, EulerRotY>(state);
}

// --- many matrices at once: one iteration takes kBatch matrices apart; bench/run divides ------

void M34ToYPRXYZ_batch(benchmark::State& state) {
    const BatchMatrices& in = batchMatrices();
    BatchOutputs outputs(kBatch);
    const quellmoor::math::batch::YawPitchRollOutputs out = outputs.yawPitchRoll();
    rowLoop(state, [&] {
        M34ToYPRXYZ(out.yaw, out.pitch, out.roll, out.x, out.y, out.z, in.get(), kBatch);
    });
}

void M34ToEulerXYZ_batch(benchmark::State& state) {
    const BatchMatrices& in = batchMatrices();
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    BatchOutputs outputs(kBatch);
    const quellmoor::math::batch::EulerOutputs out = outputs.euler();
    rowLoop(state,
            [&] { M34ToEulerXYZ(out.angles, out.x, out.y, out.z, in.get(), order, kBatch); });
}

// The same batches on one path, forced through the internal selector: argument 0 SSE2, 1 AVX2,
// 2 AVX-512F.
void M34ToYPRXYZ_batch_on(benchmark::State& state) {
    const auto path = static_cast<quellmoor::math::batch::BatchPath>(state.range(0));
    if (!quellmoor::math::batch::pathRuns(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    const BatchMatrices& in = batchMatrices();
    BatchOutputs outputs(kBatch);
    const quellmoor::math::batch::YawPitchRollOutputs out = outputs.yawPitchRoll();
    rowLoop(state, [&] { quellmoor::math::batch::yawPitchRollOn(path, out, in.get(), kBatch); });
}

void M34ToEulerXYZ_batch_on(benchmark::State& state) {
    const auto path = static_cast<quellmoor::math::batch::BatchPath>(state.range(0));
    if (!quellmoor::math::batch::pathRuns(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    const BatchMatrices& in = batchMatrices();
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    const quellmoor::math::batch::EulerSteps steps = quellmoor::math::batch::eulerStepsOf(order);
    BatchOutputs outputs(kBatch);
    const quellmoor::math::batch::EulerOutputs out = outputs.euler();
    rowLoop(state, [&] { quellmoor::math::batch::eulerOn(path, out, steps, in.get(), kBatch); });
}

void Batch_glm(benchmark::State& state) {
    std::vector<glm::mat4> in;
    for (const Pose& pose : batchPoses()) in.push_back(glmMatrixOf(pose.m));
    std::vector<float> out[6];
    for (std::vector<float>& values : out) values.resize(kBatch);
    rowLoop(state, [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
            glm::extractEulerAngleYXZ(in[i], out[0][i], out[1][i], out[2][i]);
            out[3][i] = in[i][3].x;
            out[4][i] = in[i][3].y;
            out[5][i] = in[i][3].z;
        }
    });
}

void Batch_eigen(benchmark::State& state) {
    std::vector<Eigen::Matrix3f> in;
    for (const Pose& pose : batchPoses()) in.push_back(eigenRotationOf(pose.m));
    const std::vector<Pose>& poses = batchPoses();
    std::vector<Eigen::Vector3f> angles(kBatch);
    std::vector<float> x(kBatch), y(kBatch), z(kBatch);
    rowLoop(state, [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
            angles[i] = in[i].eulerAngles(1, 0, 2);
            x[i] = poses[i].m[0][3];
            y[i] = poses[i].m[1][3];
            z[i] = poses[i].m[2][3];
        }
    });
}

// --- quaternion -------------------------------------------------------------------------------

void M34ToQuaternion_ours(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        DirectX::XMFLOAT4 q = M34ToQuaternion(in[i].m);
        benchmark::DoNotOptimize(q);
    });
}

void M34ToQuaternion_glm(benchmark::State& state) {
    const auto& in = glmPoses();
    rowLoop(state, [&](std::size_t i) {
        glm::quat q = glm::quat_cast(glm::mat3(in[i]));
        benchmark::DoNotOptimize(q);
    });
}

void M34ToQuaternion_eigen(benchmark::State& state) {
    const auto& in = eigenPoses();
    rowLoop(state, [&](std::size_t i) {
        Eigen::Quaternionf q(in[i]);
        benchmark::DoNotOptimize(q);
    });
}

// --- one axis step ----------------------------------------------------------------------------

constexpr MatrixRotationEulerID kAxes[3] = {EulerRotX, EulerRotZ, EulerRotY};

const std::vector<DirectX::XMMATRIX>& layerPoses() {
    static const std::vector<DirectX::XMMATRIX> table = [] {
        std::vector<DirectX::XMMATRIX> result;
        for (const Pose& pose : poses()) result.push_back(M34ToXMMATRIX(pose.m));
        return result;
    }();
    return table;
}

void RotateMatrix_ours(benchmark::State& state) {
    const auto& in = layerPoses();
    const auto& turns = angles();
    rowLoop(state, [&](std::size_t i) {
        DirectX::XMMATRIX X = in[i];
        float angle = turns[i];
        RotateMatrix(X, kAxes[i % 3], angle);
        benchmark::DoNotOptimize(X);
    });
}

// What RotateMatrix must do, behind a call as the library's is: the product with the rotation.
[[gnu::noinline]] void rotateByHand(DirectX::XMMATRIX& X, MatrixRotationEulerID id, float& angle) {
    X = DirectX::XMMatrixMultiply(X, full_product::rotationAbout(id, angle));
}

void RotateMatrix_by_hand(benchmark::State& state) {
    const auto& in = layerPoses();
    const auto& turns = angles();
    rowLoop(state, [&](std::size_t i) {
        DirectX::XMMATRIX X = in[i];
        float angle = turns[i];
        rotateByHand(X, kAxes[i % 3], angle);
        benchmark::DoNotOptimize(X);
    });
}

// What UnRotateMatrix must do, behind a call as the library's is: one arc tangent of two
// elements and the product that removes it.
[[gnu::noinline]] void removeByHand(DirectX::XMMATRIX& X, MatrixRotationEulerID id, float& angle) {
    float e[4][4];
    std::memcpy(&e, &X, sizeof e);
    float removal;
    switch (id) {
        case EulerRotX:
            removal = std::atan2(e[2][1], e[2][2]);
            angle = -removal;
            break;
        case EulerRotZ:
            angle = std::atan2(e[0][1], e[0][0]);
            removal = -angle;
            break;
        default:
            angle = std::atan2(e[2][0], e[2][2]);
            removal = -angle;
            break;
    }
    X = DirectX::XMMatrixMultiply(X, full_product::rotationAbout(id, removal));
}

void UnRotateMatrix_ours(benchmark::State& state) {
    const auto& in = layerPoses();
    rowLoop(state, [&](std::size_t i) {
        DirectX::XMMATRIX X = in[i];
        float angle;
        UnRotateMatrix(X, kAxes[i % 3], angle);
        benchmark::DoNotOptimize(X);
        benchmark::DoNotOptimize(angle);
    });
}

void UnRotateMatrix_by_hand(benchmark::State& state) {
    const auto& in = layerPoses();
    rowLoop(state, [&](std::size_t i) {
        DirectX::XMMATRIX X = in[i];
        float angle;
        removeByHand(X, kAxes[i % 3], angle);
        benchmark::DoNotOptimize(X);
        benchmark::DoNotOptimize(angle);
    });
}

// --- identifying the order --------------------------------------------------------------------

void IdentifyM34_ours(benchmark::State& state) {
    const auto& in = poses();
    MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
    rowLoop(state, [&](std::size_t i) {
        MatrixRotationEulerID order[3] = {EulerRotNone, EulerRotNone, EulerRotNone};
        IdentifyM34(in[i].m, order, axes, 1e-5f);
        benchmark::DoNotOptimize(order);
    });
}

// The floor for a general rotation: it passes at the third candidate, (X, Y, Z), after (X, Z, Y)
// and (X, Z, none), so three conversions and the five distinct removals the three need, as they
// share them: X, then Z and Y after X, then Y after X and Z, and Z after X and Y; each
// candidate's diagonal is read.
void IdentifyM34_floor(benchmark::State& state) {
    const auto& in = poses();
    const auto readDiagonal = [](const DirectX::XMMATRIX& X, float(&diagonal)[3]) {
        float e[4][4];
        std::memcpy(&e, &X, sizeof e);
        for (int k = 0; k < 3; ++k) diagonal[k] = e[k][k];
    };
    // Inlined into the loop as every row's work is: GCC would keep this long one behind a call.
    rowLoop(
        state, [&](std::size_t i) __attribute__((always_inline)) {
            float angles[5], diagonals[3][3];
            DirectX::XMMATRIX afterX = M34ToXMMATRIX(in[i].m);
            // The other two candidates' conversions, counted although the shared removals need
            // none.
            DirectX::XMMATRIX second = M34ToXMMATRIX(in[i].m), third = M34ToXMMATRIX(in[i].m);
            benchmark::DoNotOptimize(second);
            benchmark::DoNotOptimize(third);
            UnRotateMatrix(afterX, EulerRotX, angles[0]);
            DirectX::XMMATRIX afterXZ = afterX;
            UnRotateMatrix(afterXZ, EulerRotZ, angles[1]);
            DirectX::XMMATRIX afterXZY = afterXZ;
            UnRotateMatrix(afterXZY, EulerRotY, angles[2]);
            readDiagonal(afterXZY, diagonals[0]);
            readDiagonal(afterXZ, diagonals[1]);
            DirectX::XMMATRIX afterXY = afterX;
            UnRotateMatrix(afterXY, EulerRotY, angles[3]);
            UnRotateMatrix(afterXY, EulerRotZ, angles[4]);
            readDiagonal(afterXY, diagonals[2]);
            benchmark::DoNotOptimize(angles);
            benchmark::DoNotOptimize(diagonals);
        });
}

// No candidate passes a reflection: all 24 are tried.
void IdentifyM34_no_candidate_passes(benchmark::State& state) {
    const auto& in = poses();
    MatrixRotationAxisID axes[3] = {AxisX, AxisY, AxisZ};
    rowLoop(state, [&](std::size_t i) {
        float m[3][4];
        std::memcpy(&m, &in[i].m, sizeof m);
        for (float& value : m[2]) value = -value;
        MatrixRotationEulerID order[3] = {EulerRotNone, EulerRotNone, EulerRotNone};
        IdentifyM34(m, order, axes, 1e-5f);
        benchmark::DoNotOptimize(order);
    });
}

}  // namespace

BENCHMARK(YPRXYZToM34_ours);
BENCHMARK(YPRXYZToM34_glm);
BENCHMARK(M34ToYPRXYZ_ours);
BENCHMARK(M34ToYPRXYZ_glm);
BENCHMARK(EulerXYZToM34_ours);
BENCHMARK(EulerXYZToM34_glm);
BENCHMARK(EulerXYZToM34_eigen);
BENCHMARK(M34ToEulerXYZ_ours);
BENCHMARK(M34ToEulerXYZ_eigen);
BENCHMARK(Decomposition_chain_floor);
BENCHMARK(Decomposition_chain_with_removals);
BENCHMARK(Decomposition_replica_chain);
BENCHMARK(Decomposition_replica_chain_dependent);
BENCHMARK(M34ToYPRXYZ_ours_dependent);
BENCHMARK(M34ToEulerXYZ_ours_dependent);
BENCHMARK(M34ToYPRXYZ_batch);
BENCHMARK(M34ToEulerXYZ_batch);
BENCHMARK(M34ToYPRXYZ_batch_on)->DenseRange(0, 2);
BENCHMARK(M34ToEulerXYZ_batch_on)->DenseRange(0, 2);
BENCHMARK(Batch_glm);
BENCHMARK(Batch_eigen);
BENCHMARK(M34ToQuaternion_ours);
BENCHMARK(M34ToQuaternion_glm);
BENCHMARK(M34ToQuaternion_eigen);
BENCHMARK(RotateMatrix_ours);
BENCHMARK(RotateMatrix_by_hand);
BENCHMARK(UnRotateMatrix_ours);
BENCHMARK(UnRotateMatrix_by_hand);
BENCHMARK(IdentifyM34_ours);
BENCHMARK(IdentifyM34_floor);
BENCHMARK(IdentifyM34_no_candidate_passes);
