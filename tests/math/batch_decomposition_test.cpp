// The batch decompositions against the single calls, bit for bit, as shipped and on each path the
// processor runs: on the reference data, and on random rotations with chosen matrices made
// special, at every count from 0 to 37 and at counts about the wider paths' groups, from pointers
// at every float offset from 64-byte alignment, with guards after the outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include <QuellmoorCommon/math/detail/batch_paths.h>

#include "float_bits.h"
#include "random_transforms.h"
#include "vector_file.h"

namespace {

using quellmoor::test::bitsOf;
using quellmoor::test::floatOf;

using quellmoor::math::batch::BatchPath;

// The shipped overloads, or one path through the internal selector.
struct Path {
    bool shipped;
    BatchPath path;
};

void decomposeYawPitchRoll(const Path& on, float* const (&out)[6], const M34* m,
                           std::size_t count) {
    if (on.shipped) {
        M34ToYPRXYZ(out[0], out[1], out[2], out[3], out[4], out[5], m, count);
    } else if (count > 0) {
        quellmoor::math::batch::yawPitchRollOn(
            on.path, {out[0], out[1], out[2], out[3], out[4], out[5]}, m, count);
    }
}

void decomposeEuler(const Path& on, float (*angles)[3], float* x, float* y, float* z, const M34* m,
                    MatrixRotationEulerID (&order)[3], std::size_t count) {
    if (on.shipped) {
        M34ToEulerXYZ(angles, x, y, z, m, order, count);
    } else if (count > 0) {
        quellmoor::math::batch::eulerOn(on.path, {angles, x, y, z},
                                        quellmoor::math::batch::eulerStepsOf(order), m, count);
    }
}

constexpr std::uint32_t kGuard = 0x7fa5a5a5u;  // a signalling NaN no result can be

// A run of floats placed a chosen number of floats past 64-byte alignment (the widest register's),
// guarded on both sides.
class GuardedFloats {
  public:
    GuardedFloats(std::size_t count, std::size_t offset) : count_(count) {
        storage_.assign(count + offset + 40, floatOf(kGuard));
        std::size_t aligned = 16;
        while (reinterpret_cast<std::uintptr_t>(storage_.data() + aligned) % 64 != 0) ++aligned;
        offset_ = aligned + offset;
    }
    float* data() { return storage_.data() + offset_; }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < storage_.size(); ++i) {
            if (i >= offset_ && i < offset_ + count_) continue;
            if (bitsOf(storage_[i]) != kGuard) return false;
        }
        return true;
    }

  private:
    std::size_t count_, offset_;
    std::vector<float> storage_;  // float-aligned
};

// The matrices of a batch, copied to a chosen misalignment.
class PlacedMatrices {
  public:
    PlacedMatrices(const std::vector<std::array<float, 12>>& matrices, std::size_t offset)
        : floats_(matrices.size() * 12, offset) {
        for (std::size_t i = 0; i < matrices.size(); ++i)
            std::memcpy(floats_.data() + 12 * i, matrices[i].data(), sizeof(float) * 12);
    }
    const M34* get() { return reinterpret_cast<const M34*>(floats_.data()); }
    const M34& operator[](std::size_t i) { return get()[i]; }

  private:
    GuardedFloats floats_;
};

std::string where(std::size_t count, std::size_t offset, std::size_t i) {
    return "count " + std::to_string(count) + ", offset " + std::to_string(offset) +
           " floats, matrix " + std::to_string(i);
}

void expectSameBits(float batch, float single, const std::string& what) {
    EXPECT_EQ(bitsOf(batch), bitsOf(single))
        << what << ": batch " << quellmoor::test::describe(batch) << ", single "
        << quellmoor::test::describe(single);
}

void checkYawPitchRoll(const Path& on, const std::vector<std::array<float, 12>>& matrices,
                       std::size_t offset) {
    const std::size_t count = matrices.size();
    PlacedMatrices m(matrices, offset);
    std::vector<GuardedFloats> out;
    for (std::size_t v = 0; v < 6; ++v) out.emplace_back(count, (offset + 5 * v) % 16);
    float* const outputs[6] = {out[0].data(), out[1].data(), out[2].data(),
                               out[3].data(), out[4].data(), out[5].data()};
    decomposeYawPitchRoll(on, outputs, m.get(), count);
    for (std::size_t i = 0; i < count; ++i) {
        float single[6];
        M34ToYPRXYZ(single[0], single[1], single[2], single[3], single[4], single[5], m[i]);
        for (std::size_t v = 0; v < 6; ++v)
            expectSameBits(out[v].data()[i], single[v],
                           where(count, offset, i) + ", output " + std::to_string(v));
    }
    for (const GuardedFloats& o : out) EXPECT_TRUE(o.guardsIntact()) << where(count, offset, 0);
}

// Angles start as distinct NaNs, so an angle left alone shows as its own start value.
float startAngle(std::size_t i, int e) {
    return floatOf(0x7fc00000u | static_cast<std::uint32_t>(3 * i + e + 1));
}

void checkEuler(const Path& on, const std::vector<std::array<float, 12>>& matrices,
                std::size_t offset, MatrixRotationEulerID (&order)[3],
                const std::vector<std::array<float, 3>>* start = nullptr) {
    const std::size_t count = matrices.size();
    PlacedMatrices m(matrices, offset);
    GuardedFloats angles(3 * count, offset), x(count, offset), y(count, 15 - offset % 16),
        z(count, (offset + 6) % 16);
    float(*batchAngles)[3] = reinterpret_cast<float(*)[3]>(angles.data());
    for (std::size_t i = 0; i < count; ++i)
        for (int e = 0; e < 3; ++e) batchAngles[i][e] = start ? (*start)[i][e] : startAngle(i, e);
    decomposeEuler(on, batchAngles, x.data(), y.data(), z.data(), m.get(), order, count);
    for (std::size_t i = 0; i < count; ++i) {
        float single[3];
        for (int e = 0; e < 3; ++e) single[e] = start ? (*start)[i][e] : startAngle(i, e);
        float sx, sy, sz;
        M34ToEulerXYZ(single, sx, sy, sz, m[i], order);
        const std::string at = where(count, offset, i) + ", order " + std::to_string(order[0]) +
                               " " + std::to_string(order[1]) + " " + std::to_string(order[2]);
        for (int e = 0; e < 3; ++e)
            expectSameBits(batchAngles[i][e], single[e], at + ", angle " + std::to_string(e));
        expectSameBits(x.data()[i], sx, at + ", x");
        expectSameBits(y.data()[i], sy, at + ", y");
        expectSameBits(z.data()[i], sz, at + ", z");
    }
    EXPECT_TRUE(angles.guardsIntact() && x.guardsIntact() && y.guardsIntact() && z.guardsIntact())
        << where(count, offset, 0);
}

// Values that take a single call off the common path, or that sit next to where it would.
const std::uint32_t kSpecialBits[] = {
    0x00000000u, 0x80000000u, 0x7fc00000u, 0xffc12345u, 0x7f800001u, 0x7f800000u,
    0xff800000u, 0x00000001u, 0x807fffffu, 0x00800000u, 0x3f800000u, 0xbf800000u,
    0x7f7fffffu, 0xff7fffffu, 0x0d8ef3c2u, 0x7149f2cau, 0x3f3504f3u, 0x1e3ce508u,
};

// Random rotations with translations; every fifth matrix (from a chosen start) has one or more
// elements replaced by special values, and a few are axis-aligned turns full of signed zeros.
std::vector<std::array<float, 12>> randomMatrices(std::size_t count, unsigned seed) {
    quellmoor::test::RandomTransforms random(seed);
    std::mt19937 pick(seed);
    std::vector<std::array<float, 12>> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        M34 m;
        YPRXYZToM34(random.angleInside(quellmoor::test::kPi),
                    random.angleInside(quellmoor::test::kPi / 2),
                    random.angleInside(quellmoor::test::kPi), random.offset(), random.offset(),
                    random.offset(), m);
        std::memcpy(result[i].data(), m, sizeof m);
        if ((i + seed) % 5 == 0) {
            const int replaced = 1 + static_cast<int>(pick() % 3);
            for (int r = 0; r < replaced; ++r)
                result[i][pick() % 12] = floatOf(kSpecialBits[pick() % std::size(kSpecialBits)]);
        } else if ((i + seed) % 7 == 0) {
            const float quarter[3] = {0.0f, quellmoor::test::kNearestHalfPi, -0.0f};
            YPRXYZToM34(quarter[pick() % 3], quarter[pick() % 3], quarter[pick() % 3], 1.0f, -0.0f,
                        2.0f, m);
            std::memcpy(result[i].data(), m, sizeof m);
        }
    }
    return result;
}

// Orders of three axes, with repeats, with entries that name none (3, 7, -1), and of none.
MatrixRotationEulerID gOrders[][3] = {
    {EulerRotZ, EulerRotX, EulerRotY},
    {EulerRotX, EulerRotY, EulerRotZ},
    {EulerRotY, EulerRotZ, EulerRotX},
    {EulerRotY, EulerRotY, EulerRotX},
    {EulerRotY, EulerRotY, EulerRotY},  // a NaN that one removal spreads reaches the next
    {EulerRotZ, EulerRotZ, EulerRotZ},
    {EulerRotZ, EulerRotNone, EulerRotY},
    {static_cast<MatrixRotationEulerID>(7), EulerRotX, static_cast<MatrixRotationEulerID>(-1)},
    {EulerRotX, EulerRotNone, EulerRotNone},
    {EulerRotNone, EulerRotNone, EulerRotNone},
};

std::string nameOfPath(const Path& on) {
    if (on.shipped) return "Shipped";
    switch (on.path) {
        case BatchPath::avx2:
            return "AVX2";
        case BatchPath::avx512:
            return "AVX512";
        default:
            return "SSE2";
    }
}

void PrintTo(const Path& on, std::ostream* os) { *os << nameOfPath(on); }

// Each path the processor runs, and the shipped overloads on the path they choose.
class BatchDecomposition : public testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        const Path& on = GetParam();
        if (!on.shipped && !quellmoor::math::batch::pathRuns(on.path))
            GTEST_SKIP() << quellmoor::math::batch::nameOf(on.path)
                         << ": not built here, or this processor or system does not run it";
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, BatchDecomposition,
                         testing::Values(Path{true, BatchPath::sse2}, Path{false, BatchPath::sse2},
                                         Path{false, BatchPath::avx2},
                                         Path{false, BatchPath::avx512}),
                         [](const testing::TestParamInfo<Path>& info) {
                             return nameOfPath(info.param);
                         });

TEST_P(BatchDecomposition, GivesSingleCallBitsAtAnyCountOrOffset) {
    // Every count below the SSE2 path's group and tails, then about the wider paths' groups of
    // 32 and 64 matrices and their tails.
    std::vector<std::size_t> counts;
    for (std::size_t count = 0; count <= 37; ++count) counts.push_back(count);
    for (std::size_t count : {63, 64, 65, 96, 100, 129, 191}) counts.push_back(count);
    for (std::size_t count : counts) {
        const std::vector<std::array<float, 12>> matrices =
            randomMatrices(count, static_cast<unsigned>(count));
        for (std::size_t offset = 0; offset < 16; offset += count < 64 ? 5 : 3) {
            checkYawPitchRoll(GetParam(), matrices, offset);
            for (auto& order : gOrders) checkEuler(GetParam(), matrices, offset, order);
        }
    }
}

TEST_P(BatchDecomposition, GivesSingleCallBitsOnTheReferenceData) {
    const std::vector<quellmoor::test::VectorLine> lines =
        quellmoor::test::readVectorFile(QUELLMOOR_TRANSFORM_VECTORS);
    ASSERT_FALSE(lines.empty()) << "no reference data at " << QUELLMOOR_TRANSFORM_VECTORS;
    std::vector<std::array<float, 12>> yawPitchRoll;
    // The m2e lines by order: their matrices and the angles they start from.
    std::map<std::array<int, 3>, std::vector<std::array<float, 12>>> eulerMatrices;
    std::map<std::array<int, 3>, std::vector<std::array<float, 3>>> eulerStarts;
    for (const quellmoor::test::VectorLine& line : lines) {
        std::vector<float> in;
        if (line.kind == "m2y") {
            std::array<float, 12> m;
            for (int i = 0; i < 12; ++i) m[i] = quellmoor::test::floatOfHexToken(line.inputs[i]);
            yawPitchRoll.push_back(m);
        } else if (line.kind == "m2e") {
            const std::array<int, 3> order = {std::stoi(line.inputs[0]), std::stoi(line.inputs[1]),
                                              std::stoi(line.inputs[2])};
            std::array<float, 3> start;
            for (int i = 0; i < 3; ++i)
                start[i] = quellmoor::test::floatOfHexToken(line.inputs[3 + i]);
            std::array<float, 12> m;
            for (int i = 0; i < 12; ++i)
                m[i] = quellmoor::test::floatOfHexToken(line.inputs[6 + i]);
            eulerMatrices[order].push_back(m);
            eulerStarts[order].push_back(start);
        }
    }
    ASSERT_FALSE(yawPitchRoll.empty());
    ASSERT_FALSE(eulerMatrices.empty());
    for (std::size_t offset = 0; offset < 16; offset += 7) {
        checkYawPitchRoll(GetParam(), yawPitchRoll, offset);
        for (const auto& [axes, matrices] : eulerMatrices) {
            MatrixRotationEulerID order[3] = {static_cast<MatrixRotationEulerID>(axes[0]),
                                              static_cast<MatrixRotationEulerID>(axes[1]),
                                              static_cast<MatrixRotationEulerID>(axes[2])};
            checkEuler(GetParam(), matrices, offset, order, &eulerStarts[axes]);
        }
    }
}

// Threads side by side on one path, more of them than the processor has, so that the system
// switches between them with their registers in use: each batch gives the single calls' bits.
// Each thread stops after its rounds or after the time, whichever comes first.
TEST_P(BatchDecomposition, GivesSingleCallBitsInManyThreadsAtOnce) {
    const std::vector<std::array<float, 12>> matrices = randomMatrices(320, 11);
    const std::size_t count = matrices.size();
    PlacedMatrices m(matrices, 0);
    std::vector<std::array<float, 6>> expected(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<float, 6>& e = expected[i];
        M34ToYPRXYZ(e[0], e[1], e[2], e[3], e[4], e[5], m[i]);
    }
    const unsigned threadCount = std::clamp(2 * std::thread::hardware_concurrency(), 4u, 64u);
    constexpr int kRounds = 2000;
    std::atomic<int> mismatches{0}, rounds{0};
    auto work = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<float> out[6];
        for (std::vector<float>& o : out) o.resize(count);
        float* const outputs[6] = {out[0].data(), out[1].data(), out[2].data(),
                                   out[3].data(), out[4].data(), out[5].data()};
        for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline;
             ++round) {
            decomposeYawPitchRoll(GetParam(), outputs, m.get(), count);
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t v = 0; v < 6; ++v)
                    if (bitsOf(out[v][i]) != bitsOf(expected[i][v])) ++mismatches;
            ++rounds;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0) << "in " << rounds.load() << " batches of " << count;
    EXPECT_GE(rounds.load(), static_cast<int>(threadCount));
}

// Finite elements near the float limit, so that a turn's sums overflow where the elements do not:
// those lanes leave the common road in a later step, not at the first arc tangent.
TEST_P(BatchDecomposition, GivesSingleCallBitsWhereATurnOverflows) {
    std::mt19937 pick(12);
    std::uniform_real_distribution<float> nearLimit(1.5e38f, 3.4e38f);
    std::vector<std::array<float, 12>> matrices(150);
    for (std::array<float, 12>& m : matrices) {
        for (float& value : m) value = (pick() % 2 == 0 ? 1.0f : -1.0f) * nearLimit(pick);
        for (int r = 0; r < 3; ++r) m[4 * r + 3] = static_cast<float>(r);
    }
    for (std::size_t offset = 0; offset < 2; ++offset) {
        checkYawPitchRoll(GetParam(), matrices, offset);
        for (auto& order : gOrders) checkEuler(GetParam(), matrices, offset, order);
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// Flush-to-zero and denormals-are-zero set for the scope and restored.
class FlushingSubnormals {
  public:
    FlushingSubnormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
    ~FlushingSubnormals() { _mm_setcsr(saved_); }

  private:
    unsigned saved_;
};

TEST_P(BatchDecomposition, GivesSingleCallBitsWithSubnormalsFlushed) {
    // Rotations scaled down to where the products and quotients turn subnormal.
    std::vector<std::array<float, 12>> matrices = randomMatrices(150, 5);
    std::mt19937 pick(6);
    for (std::array<float, 12>& m : matrices)
        for (float& value : m) value = std::ldexp(value, -100 - static_cast<int>(pick() % 40));
    const FlushingSubnormals flushing;
    MatrixRotationEulerID order[3] = {EulerRotX, EulerRotY, EulerRotZ};
    for (std::size_t offset = 0; offset < 2; ++offset) {
        checkYawPitchRoll(GetParam(), matrices, offset);
        checkEuler(GetParam(), matrices, offset, order);
    }
}
#endif

// The shipped overloads take the widest path that runs here, whichever C runtime's arc tangent
// the build has.
TEST(BatchPathChoice, IsTheWidestPathThatRuns) {
    BatchPath widest = BatchPath::sse2;
    for (BatchPath path : quellmoor::math::batch::kBatchPaths)
        if (quellmoor::math::batch::pathRuns(path)) widest = path;
    EXPECT_EQ(quellmoor::math::batch::chosenPath(), widest)
        << quellmoor::math::batch::nameOf(quellmoor::math::batch::chosenPath()) << " chosen, "
        << quellmoor::math::batch::nameOf(widest) << " runs";
}

#if QUELLMOOR_MATH_SSE && defined(__GNUC__) && defined(__x86_64__)
// GCC and Clang on x86-64 build every path, Windows' too, and each runs where the processor and
// the system do (the compiler's own reading of cpuid and xgetbv).
TEST(BatchPathChoice, EveryPathThisProcessorHasRuns) {
    EXPECT_TRUE(quellmoor::math::batch::pathRuns(BatchPath::sse2));
    EXPECT_EQ(quellmoor::math::batch::pathRuns(BatchPath::avx2),
              __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(quellmoor::math::batch::pathRuns(BatchPath::avx512),
              __builtin_cpu_supports("avx512f") != 0);
}
#endif

}  // namespace
