// Which batch path runs: what the processor reports through cpuid and what the system saves
// (xgetbv), read once. No environment variable chooses.
#include "detail/batch_paths.h"

#include "detail/axis_ids.h"

#if QUELLMOOR_BATCH_WIDE_PATHS
#include <cpuid.h>
#endif

#include <cstdint>

namespace quellmoor::math::batch {
namespace {

// A later measurement of entries before i reads row 0 (Z) or row 2 (X, Y).
bool laterReads(const EulerSteps& steps, int i, bool row0) {
    for (int later = i - 1; later >= 0; --later)
        if (steps.named[later] && (steps.axes[later] == EulerRotZ) == row0) return true;
    return false;
}

#if QUELLMOOR_BATCH_WIDE_PATHS
struct ProcessorFeatures {
    bool avx2 = false, avx512 = false;
};

// The state components that the system saves on a context switch (XCR0).
std::uint64_t savedState() {
    std::uint32_t low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

ProcessorFeatures processorFeatures() {
    ProcessorFeatures features;
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
    const bool osSavesState = (ecx >> 27 & 1u) != 0, avx = (ecx >> 28 & 1u) != 0;
    if (!osSavesState || !avx) return features;
    const std::uint64_t state = savedState();
    constexpr std::uint64_t kVectorState = 0x6;   // SSE and the upper halves of the ymm registers
    constexpr std::uint64_t kAvx512State = 0xe0;  // the mask registers and the zmm registers
    if ((state & kVectorState) != kVectorState) return features;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
    features.avx2 = (ebx >> 5 & 1u) != 0;
    features.avx512 =
        features.avx2 && (ebx >> 16 & 1u) != 0 && (state & kAvx512State) == kAvx512State;
    return features;
}
#endif

}  // namespace

EulerSteps eulerStepsOf(const MatrixRotationEulerID (&order)[3]) {
    EulerSteps steps{};
    for (int i = 0; i < 3; ++i) {
        steps.axes[i] = order[i];
        steps.named[i] = namesAxis(order[i]);
    }
    for (int i = 0; i < 3; ++i) {
        steps.laterReadsRow0[i] = laterReads(steps, i, true);
        steps.laterReadsRow2[i] = laterReads(steps, i, false);
    }
    return steps;
}

const char* nameOf(BatchPath path) {
    switch (path) {
        case BatchPath::avx2:
            return "AVX2";
        case BatchPath::avx512:
            return "AVX-512F";
        default:
            return "SSE2";
    }
}

// Without SSE no path is built: the batches are the single calls one by one.
bool pathRuns(BatchPath path) {
    if (path == BatchPath::sse2) return QUELLMOOR_MATH_SSE != 0;
#if QUELLMOOR_BATCH_WIDE_PATHS
    static const ProcessorFeatures features = processorFeatures();
    return path == BatchPath::avx2 ? features.avx2 : features.avx512;
#else
    return false;
#endif
}

BatchPath chosenPath() {
    static const BatchPath chosen = [] {
        if (pathRuns(BatchPath::avx512)) return BatchPath::avx512;
        if (pathRuns(BatchPath::avx2)) return BatchPath::avx2;
        return BatchPath::sse2;
    }();
    return chosen;
}

void yawPitchRollOn(BatchPath path, const YawPitchRollOutputs& out, const float (*m)[3][4],
                    std::size_t count) {
#if !QUELLMOOR_MATH_SSE
    static_cast<void>(path);
    for (std::size_t i = 0; i < count; ++i)
        M34ToYPRXYZ(out.yaw[i], out.pitch[i], out.roll[i], out.x[i], out.y[i], out.z[i], m[i]);
#else
    switch (path) {
#if QUELLMOOR_BATCH_WIDE_PATHS
        case BatchPath::avx512:
            return yawPitchRollKernel<BatchPath::avx512>(out, m, count);
        case BatchPath::avx2:
            return yawPitchRollKernel<BatchPath::avx2>(out, m, count);
#endif
        default:
            return yawPitchRollKernel<BatchPath::sse2>(out, m, count);
    }
#endif
}

void eulerOn(BatchPath path, const EulerOutputs& out, const EulerSteps& steps,
             const float (*m)[3][4], std::size_t count) {
#if !QUELLMOOR_MATH_SSE
    static_cast<void>(path);
    MatrixRotationEulerID axes[3] = {steps.axes[0], steps.axes[1], steps.axes[2]};
    for (std::size_t i = 0; i < count; ++i)
        M34ToEulerXYZ(out.angles[i], out.x[i], out.y[i], out.z[i], m[i], axes);
#else
    switch (path) {
#if QUELLMOOR_BATCH_WIDE_PATHS
        case BatchPath::avx512:
            return eulerKernel<BatchPath::avx512>(out, steps, m, count);
        case BatchPath::avx2:
            return eulerKernel<BatchPath::avx2>(out, steps, m, count);
#endif
        default:
            return eulerKernel<BatchPath::sse2>(out, steps, m, count);
    }
#endif
}

}  // namespace quellmoor::math::batch
