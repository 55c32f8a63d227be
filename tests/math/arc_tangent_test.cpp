// The replica of glibc 2.36's atan2f against the C runtime's, where the runtime is that one; its
// four-lane form against its scalar form everywhere; and the probe table's columns.
#include <gtest/gtest.h>

#include <QuellmoorCommon/math/detail/arc_tangent.h>
#include <QuellmoorCommon/math/detail/arc_tangent_probes.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "float_bits.h"

namespace {

using quellmoor::test::bitsOf;
using quellmoor::test::floatOf;
namespace glibc236 = quellmoor::math::glibc236;

// Empty when the C runtime is the one the replica follows, else why it is not.
std::string whyNotTheReplicatedRuntime() {
#if defined(__GLIBC__)
    const std::string version = gnu_get_libc_version();
    if (version == "2.36") return "";
    return "the C runtime is glibc " + version + ", not the replicated glibc 2.36";
#elif defined(__MINGW64__)
    return "the C runtime's atan2f is MinGW-w64's, not the replicated glibc 2.36's";
#else
    return "the C runtime is not the replicated glibc 2.36";
#endif
}

#define SKIP_UNLESS_REPLICATED_RUNTIME()                         \
    do {                                                         \
        const std::string reason = whyNotTheReplicatedRuntime(); \
        if (!reason.empty()) GTEST_SKIP() << reason;             \
    } while (false)

std::string pairText(float y, float x) {
    return "atan2f(" + quellmoor::test::describe(y) + ", " + quellmoor::test::describe(x) + ")";
}

// Values on both sides of every branch of the algorithm: zeros, subnormals, the normal range's
// ends, infinities, NaNs with payloads and a signalling one, 1 and its neighbours, and the
// band limits of the reduction (2^-29, 7/16, 11/16, 19/16, 39/16, 2^25) with their neighbours.
std::vector<float> specialValues() {
    const std::uint32_t bits[] = {
        0x00000000u, 0x00000001u, 0x00400000u, 0x007fffffu, 0x00800000u, 0x00800001u,
        0x3f800000u, 0x3f7fffffu, 0x3f800001u, 0x7f7fffffu, 0x7f800000u, 0x7fc00000u,
        0x7fc12345u, 0x7f800001u, 0x30ffffffu, 0x31000000u, 0x3edfffffu, 0x3ee00000u,
        0x3f2fffffu, 0x3f300000u, 0x3f97ffffu, 0x3f980000u, 0x401bffffu, 0x401c0000u,
        0x4bffffffu, 0x4c000000u, 0x3fc90fdbu, 0x40490fdbu, 0x1e3ce508u, 0x60ad78ecu,
    };
    std::vector<float> values;
    for (std::uint32_t b : bits) {
        values.push_back(floatOf(b));
        values.push_back(floatOf(b | 0x80000000u));
    }
    return values;
}

// A mix of pairs: ordinary ones, any bits at all, far-apart exponents, and quotients next to
// the band limits.
class PairSource {
  public:
    explicit PairSource(unsigned seed) : engine_(seed) {}

    void next(float& y, float& x) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        switch (engine_() % 4) {
            case 0:
                y = unit(engine_);
                x = unit(engine_);
                break;
            case 1:
                y = floatOf(static_cast<std::uint32_t>(engine_()));
                x = floatOf(static_cast<std::uint32_t>(engine_()));
                break;
            case 2:
                y = std::ldexp(unit(engine_), static_cast<int>(engine_() % 140) - 70);
                x = std::ldexp(unit(engine_), static_cast<int>(engine_() % 140) - 70);
                break;
            default: {
                static const std::uint32_t limits[] = {0x31000000u, 0x3ee00000u, 0x3f300000u,
                                                       0x3f980000u, 0x401c0000u, 0x4c000000u};
                const std::uint32_t limit = limits[engine_() % 6];
                const float t = floatOf(limit + static_cast<std::uint32_t>(engine_() % 64) - 32);
                x = unit(engine_);
                y = t * x;
                break;
            }
        }
    }

  private:
    std::mt19937 engine_;
};

#if QUELLMOOR_MATH_SSE
// The four-lane form on four pairs; a lane it leaves to the scalar form is marked in leftOut.
void fourLanes(const float (&y)[4], const float (&x)[4], float (&result)[4], unsigned& leftOut) {
    const quellmoor::math::Wide<1> wy{{_mm_loadu_ps(y)}}, wx{{_mm_loadu_ps(x)}};
    _mm_storeu_ps(result, quellmoor::math::arcTangent2(wy, wx).registers[0]);
    leftOut = quellmoor::math::maskBits(quellmoor::math::arcTangentLeavesOut(wy, wx));
}
#endif

TEST(ArcTangent, ReplicaGivesTheGlibcColumnOfTheProbeTable) {
    for (std::size_t i = 0; i < quellmoor::math::kArcTangentProbeCount; ++i) {
        const quellmoor::math::ArcTangentProbe& probe = quellmoor::math::kArcTangentProbes[i];
        const float y = floatOf(probe.y), x = floatOf(probe.x);
        EXPECT_EQ(bitsOf(glibc236::arcTangent2(y, x)), probe.glibc236) << pairText(y, x);
    }
}

TEST(ArcTangent, ProbeTableTellsTheImplementationsApart) {
    int fromCorrectlyRounded = 0, fromMinGW = 0;
    for (std::size_t i = 0; i < quellmoor::math::kArcTangentProbeCount; ++i) {
        const quellmoor::math::ArcTangentProbe& probe = quellmoor::math::kArcTangentProbes[i];
        fromCorrectlyRounded += probe.glibc236 != probe.correctlyRounded;
        fromMinGW += probe.glibc236 != probe.mingw;
        const float y = floatOf(probe.y), x = floatOf(probe.x);
#if defined(__GLIBC__)
        // The correctly rounded column, from an arc tangent of 64-bit precision.
        const float rounded = static_cast<float>(
            std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
        if (!std::isnan(rounded)) {
            EXPECT_EQ(bitsOf(rounded), probe.correctlyRounded) << pairText(y, x);
        }
#endif
#if defined(__MINGW64__)
        EXPECT_EQ(bitsOf(std::atan2(y, x)), probe.mingw) << pairText(y, x);
#endif
    }
    EXPECT_GE(fromCorrectlyRounded, 20);
    EXPECT_GE(fromMinGW, 21);
}

// The replicated runtime passes the check and MinGW-w64's fails it; another glibc may share
// glibc 2.36's atan2f or not, so it has no expectation here.
#if defined(__MINGW64__)
TEST(ArcTangent, RuntimeCheckFailsOnMinGW) {
    EXPECT_FALSE(quellmoor::math::runtimeArcTangentMatchesReplica());
}
#else
TEST(ArcTangent, RuntimeCheckPassesTheReplicatedRuntime) {
    SKIP_UNLESS_REPLICATED_RUNTIME();
    EXPECT_TRUE(quellmoor::math::runtimeArcTangentMatchesReplica());
}
#endif

TEST(ArcTangent, ReplicaMatchesAtan2fOnSpecialPairs) {
    SKIP_UNLESS_REPLICATED_RUNTIME();
    const std::vector<float> values = specialValues();
    for (float y : values) {
        for (float x : values) {
            EXPECT_EQ(bitsOf(glibc236::arcTangent2(y, x)), bitsOf(std::atan2(y, x)))
                << pairText(y, x);
        }
    }
}

// atanf on its own, through x = 1.
TEST(ArcTangent, ReplicaMatchesAtanfOnSpecialValues) {
    SKIP_UNLESS_REPLICATED_RUNTIME();
    const std::vector<float> values = specialValues();
    for (float t : values) {
        EXPECT_EQ(bitsOf(glibc236::arcTangent(t)), bitsOf(std::atan(t))) << t;
    }
}

TEST(ArcTangent, ReplicaMatchesAtan2fOnASeededSweep) {
    SKIP_UNLESS_REPLICATED_RUNTIME();
    PairSource pairs(20261223u);
    int mismatches = 0;
    for (int i = 0; i < 1000000; ++i) {
        float y, x;
        pairs.next(y, x);
        if (bitsOf(glibc236::arcTangent2(y, x)) != bitsOf(std::atan2(y, x)) && ++mismatches < 10)
            ADD_FAILURE() << pairText(y, x);
    }
    EXPECT_EQ(mismatches, 0);
}

#if QUELLMOOR_MATH_SSE
TEST(ArcTangent, ReplicaFourLanesGiveTheScalarBitsInTheLanesTheyTake) {
    PairSource pairs(20261224u);
    std::vector<float> special = specialValues();
    int taken = 0;
    for (int i = 0; i < 250000; ++i) {
        float y[4], x[4], result[4];
        for (int j = 0; j < 4; ++j) pairs.next(y[j], x[j]);
        if (i < 1000) {  // special values among ordinary ones
            y[i % 4] = special[i % special.size()];
            x[(i / 4) % 4] = special[(i / 3) % special.size()];
        }
        unsigned leftOut;
        fourLanes(y, x, result, leftOut);
        for (int j = 0; j < 4; ++j) {
            const bool zeroSubnormalOrNot = !std::isnormal(y[j]) || !std::isnormal(x[j]);
            EXPECT_EQ((leftOut >> j & 1u) != 0, zeroSubnormalOrNot || x[j] == 1.0f)
                << pairText(y[j], x[j]);
            if (leftOut >> j & 1u) continue;
            ++taken;
            ASSERT_EQ(bitsOf(result[j]), bitsOf(glibc236::arcTangent2(y[j], x[j])))
                << pairText(y[j], x[j]);
        }
    }
    EXPECT_GT(taken, 500000);
}
#endif

}  // namespace
