// The batch paths' floor rows: each hand-written kernel of batch_floor_kernels.h on the batch
// rows' matrices, checked in its setup to give the library's bits on its width's path.
#include <QuellmoorCommon/math/detail/arc_tangent_probes.h>
#include <QuellmoorCommon/math/detail/batch_paths.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "batch_floor_kernels.h"
#include "batch_inputs.h"
#include "bench_loops.h"

namespace {

using namespace quellmoor::bench;
using quellmoor::math::batch::BatchPath;

static_assert(kBatch % kFloorGroupMatrices == 0, "the kernels take whole groups");

// The outputs of both decompositions of count matrices, compared by their bits.
bool sameBits(BatchOutputs& a, BatchOutputs& b, std::size_t count) {
    for (int k = 0; k < 6; ++k)
        if (std::memcmp(a.array(k), b.array(k), count * sizeof(float)) != 0) return false;
    return std::memcmp(a.array(6), b.array(6), 3 * count * sizeof(float)) == 0;
}

void yawPitchRollFloorOn(BatchPath path, const quellmoor::math::batch::YawPitchRollOutputs& out,
                         const float (*m)[3][4], std::size_t count) {
    switch (path) {
#if QUELLMOOR_BATCH_WIDE_PATHS
        case BatchPath::avx512:
            return yawPitchRollFloor<BatchPath::avx512>(out, m, count);
        case BatchPath::avx2:
            return yawPitchRollFloor<BatchPath::avx2>(out, m, count);
#endif
        default:
            return yawPitchRollFloor<BatchPath::sse2>(out, m, count);
    }
}

void eulerZxyFloorOn(BatchPath path, const quellmoor::math::batch::EulerOutputs& out,
                     const float (*m)[3][4], std::size_t count) {
    switch (path) {
#if QUELLMOOR_BATCH_WIDE_PATHS
        case BatchPath::avx512:
            return eulerZxyFloor<BatchPath::avx512>(out, m, count);
        case BatchPath::avx2:
            return eulerZxyFloor<BatchPath::avx2>(out, m, count);
#endif
        default:
            return eulerZxyFloor<BatchPath::sse2>(out, m, count);
    }
}

// The batch rows' matrices, and the same with an element in some matrices that sends a lane to
// the single call (a zero, a subnormal, an infinity, a NaN, a 1 where an arc tangent reads its
// x), and with rows whose turn overflows (two huge elements in a row of the XMMATRIX).
std::vector<std::array<float, 12>> checkedMatrices() {
    std::vector<std::array<float, 12>> result = batchMatrices().m;
    const std::vector<std::array<float, 12>>& plain = batchMatrices().m;
    result.insert(result.end(), plain.begin(), plain.end());
    const float leftOutValues[] = {0.0f,
                                   -0.0f,
                                   1e-40f,
                                   std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(),
                                   1.0f};
    std::size_t at = kBatch;
    for (const float value : leftOutValues)
        for (int element = 0; element < 12; ++element, at += 7) result[at][element] = value;
    // Elements x and z of rows 0 and 2 of the XMMATRIX: m[0][0] and m[2][0], m[0][2] and m[2][2].
    const int huge[2][2] = {{0, 8}, {2, 10}};
    for (int k = 0; k < 16; ++k, at += 7)
        for (const int element : huge[k % 2]) result[at][element] = 3e38f;
    return result;
}

enum class Decomposition { yawPitchRoll, euler };

// Runs the library's path and the kernel on the checked matrices; aborts at the first bit that
// differs, as a floor with other bits is no floor.
void checkKernel(Decomposition decomposition, BatchPath path) {
    const std::vector<std::array<float, 12>> matrices = checkedMatrices();
    const auto m = reinterpret_cast<const float(*)[3][4]>(matrices.data());
    const std::size_t count = matrices.size();
    BatchOutputs library(count), kernel(count);
    if (decomposition == Decomposition::yawPitchRoll) {
        quellmoor::math::batch::yawPitchRollOn(path, library.yawPitchRoll(), m, count);
        yawPitchRollFloorOn(path, kernel.yawPitchRoll(), m, count);
    } else {
        MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
        quellmoor::math::batch::eulerOn(path, library.euler(),
                                        quellmoor::math::batch::eulerStepsOf(order), m, count);
        eulerZxyFloorOn(path, kernel.euler(), m, count);
    }
    if (sameBits(library, kernel, count)) return;
    std::fprintf(stderr,
                 "the hand-written %s kernel of the %s path gives other bits than the "
                 "library's path: no floor\n",
                 decomposition == Decomposition::yawPitchRoll ? "M34ToYPRXYZ" : "M34ToEulerXYZ",
                 quellmoor::math::batch::nameOf(path));
    std::abort();
}

// Why a kernel row cannot run here, or nullptr.
const char* whyNotRun(BatchPath path) {
    if (!quellmoor::math::batch::pathRuns(path)) return "this processor does not run the path";
    if (!quellmoor::math::runtimeArcTangentIsReplicated())
        return "the C runtime's atan2f is not the replica's: no lane kernel has its bits";
    return nullptr;
}

// The argument is the path: 0 SSE2, 1 AVX2, 2 AVX-512F.
void M34ToYPRXYZ_batch_kernel(benchmark::State& state) {
    const auto path = static_cast<BatchPath>(state.range(0));
    if (const char* why = whyNotRun(path)) return state.SkipWithError(why);
    checkKernel(Decomposition::yawPitchRoll, path);
    const BatchMatrices& in = batchMatrices();
    BatchOutputs out(kBatch);
    const quellmoor::math::batch::YawPitchRollOutputs outputs = out.yawPitchRoll();
    rowLoop(state, [&] { yawPitchRollFloorOn(path, outputs, in.get(), kBatch); });
}

void M34ToEulerXYZ_batch_kernel(benchmark::State& state) {
    const auto path = static_cast<BatchPath>(state.range(0));
    if (const char* why = whyNotRun(path)) return state.SkipWithError(why);
    checkKernel(Decomposition::euler, path);
    const BatchMatrices& in = batchMatrices();
    BatchOutputs out(kBatch);
    const quellmoor::math::batch::EulerOutputs outputs = out.euler();
    rowLoop(state, [&] { eulerZxyFloorOn(path, outputs, in.get(), kBatch); });
}

}  // namespace

BENCHMARK(M34ToYPRXYZ_batch_kernel)->DenseRange(0, 2);
BENCHMARK(M34ToEulerXYZ_batch_kernel)->DenseRange(0, 2);
