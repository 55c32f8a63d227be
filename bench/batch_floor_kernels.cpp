// The floor kernels of batch_floor_kernels.h for one width (QUELLMOOR_LANE_WIDTH, as the
// library's paths are built): the chain of the order (Z, X, Y) written out for that order alone.
//
// What a kernel does is the least that the single calls' bits need: the library's layout load
// (rows 0 and 2 of each matrix's XMMATRIX, four matrices at a time), the three arc tangents of
// glibc 2.36's replica, the two sines and cosines of XMScalarSinCos without branches (its
// reduction taken only when an angle needs it), and of each removal only the products that a
// later arc tangent reads, as the shortcut forms them (x * 1 + x * 0 is x for a finite x, so
// those terms are left out). These are the library's lane primitives (wide_lanes.h,
// arc_tangent.h, sine_cosine_lanes.h): the arithmetic that defines the bits, straight-line code.
// The lanes whose arc tangents the replica leaves out are given to the single call, as the
// library does; a row with a non-finite value makes the next arc tangent's inputs non-finite,
// so that test also finds the rows that the single call would multiply in full. What a kernel
// leaves out is the library's driver: its choice of steps for the order, its out-of-line group
// body, its tails and its stores for a part of a group.
#include "batch_floor_kernels.h"

#include <QuellmoorCommon/math/detail/batch_decomposition.h>

#if QUELLMOOR_MATH_SSE

#include <cstdint>

namespace quellmoor::bench {
namespace {

using namespace quellmoor::math;
using namespace quellmoor::math::batch;

constexpr BatchPath kPath = kLanes == 16  ? BatchPath::avx512
                            : kLanes == 8 ? BatchPath::avx2
                                          : BatchPath::sse2;

// Four registers side by side, as the library's groups.
constexpr int kRegisters = 4;
constexpr std::size_t kGroup = kLanes * kRegisters;
static_assert(kFloorGroupMatrices % kGroup == 0, "whole groups of every width");

using Lanes = Wide<kRegisters>;

struct Angles {
    Lanes yaw, pitch, roll;  // the angles of the order's entries 2, 1 and 0
    std::uint64_t inDoubt;
};

QUELLMOOR_ALWAYS_INLINE Lanes minus(const Lanes& a) {
    return bitXor(a, wide<kRegisters>(kArcTangent.signOnly));
}

// Y measured on row 2 and removed from row 0 (x, z) and row 2 (z); then X measured on row 2 and
// removed from row 0 (y); then Z measured on row 0.
QUELLMOOR_ALWAYS_INLINE Angles anglesOf(const Group<kRegisters>& g) {
    Lanes doubt = arcTangentLeavesOut(g.r2.x, g.r2.z);
    const Lanes yaw = arcTangent2(g.r2.x, g.r2.z);
    const WideSinesCosines<kRegisters> y = sinesCosines(minus(yaw));
    const Lanes yMinusS = minus(y.s);
    const Lanes x0 = add(mul(g.r0.x, y.c), mul(g.r0.z, y.s));
    const Lanes z0 = add(mul(g.r0.z, y.c), mul(g.r0.x, yMinusS));
    const Lanes z2 = add(mul(g.r2.z, y.c), mul(g.r2.x, yMinusS));

    doubt = bitOr(doubt, arcTangentLeavesOut(g.r2.y, z2));
    const Lanes removal = arcTangent2(g.r2.y, z2);
    const WideSinesCosines<kRegisters> x = sinesCosines(removal);
    const Lanes y0 = add(mul(g.r0.y, x.c), mul(z0, minus(x.s)));

    doubt = bitOr(doubt, arcTangentLeavesOut(y0, x0));
    const Lanes roll = arcTangent2(y0, x0);
    return {yaw, minus(removal), roll, maskBits(doubt)};
}

// (a0 b0 c0 a1) (b1 c1 a2 b2) (c2 a3 b3 c3): the angles of four matrices, twelve floats in a row.
QUELLMOOR_ALWAYS_INLINE void storeInterleaved(float* to, __m128 a, __m128 b, __m128 c) {
    const __m128 ab = _mm_unpacklo_ps(a, b), abHigh = _mm_unpackhi_ps(a, b);
    const __m128 ca = _mm_unpacklo_ps(c, a), caHigh = _mm_unpackhi_ps(c, a);
    const __m128 bc = _mm_unpacklo_ps(b, c), bcHigh = _mm_unpackhi_ps(b, c);
    _mm_storeu_ps(to, _mm_shuffle_ps(ab, ca, _MM_SHUFFLE(3, 0, 1, 0)));
    _mm_storeu_ps(to + 4, _mm_shuffle_ps(bc, abHigh, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_ps(to + 8, _mm_shuffle_ps(caHigh, bcHigh, _MM_SHUFFLE(3, 2, 3, 0)));
}

}  // namespace

template <>
void yawPitchRollFloor<kPath>(const YawPitchRollOutputs& out, const float (*m)[3][4],
                              std::size_t count) {
    for (std::size_t i = 0; i < count; i += kGroup) {
        const Group<kRegisters> g = load<kRegisters>(m + i);
        const Angles a = anglesOf(g);
        store(out.yaw + i, a.yaw);
        store(out.pitch + i, a.pitch);
        store(out.roll + i, a.roll);
        store(out.x + i, g.tx);
        store(out.y + i, g.ty);
        store(out.z + i, g.tz);
        for (std::size_t j = 0; a.inDoubt != 0 && j < kGroup; ++j) {
            if ((a.inDoubt >> j & 1u) == 0) continue;
            const std::size_t k = i + j;
            M34ToYPRXYZ(out.yaw[k], out.pitch[k], out.roll[k], out.x[k], out.y[k], out.z[k], m[k]);
        }
    }
}

template <>
void eulerZxyFloor<kPath>(const EulerOutputs& out, const float (*m)[3][4], std::size_t count) {
    MatrixRotationEulerID order[3] = {EulerRotZ, EulerRotX, EulerRotY};
    constexpr int kFours = kLanes / 4;
    for (std::size_t i = 0; i < count; i += kGroup) {
        const Group<kRegisters> g = load<kRegisters>(m + i);
        const Angles a = anglesOf(g);
        store(out.x + i, g.tx);
        store(out.y + i, g.ty);
        store(out.z + i, g.tz);
        QUELLMOOR_EVERY_REGISTER
        for (int r = 0; r < kRegisters; ++r) {
            __m128 roll[kFours], pitch[kFours], yaw[kFours];
            lanes::split(a.roll.registers[r], roll);
            lanes::split(a.pitch.registers[r], pitch);
            lanes::split(a.yaw.registers[r], yaw);
            for (int f = 0; f < kFours; ++f)
                storeInterleaved(out.angles[i + kLanes * r + 4 * f], roll[f], pitch[f], yaw[f]);
        }
        for (std::size_t j = 0; a.inDoubt != 0 && j < kGroup; ++j) {
            if ((a.inDoubt >> j & 1u) == 0) continue;
            const std::size_t k = i + j;
            M34ToEulerXYZ(out.angles[k], out.x[k], out.y[k], out.z[k], m[k], order);
        }
    }
}

}  // namespace quellmoor::bench

#endif
