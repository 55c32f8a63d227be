// N registers of float lanes, worked side by side: each operation is one instruction per
// register, so the long dependency chains of independent registers interleave in one instruction
// stream. Masks are lanes of all ones or all zeros, as the comparisons give them.
//
// The register is SSE2's four lanes unless the file is built for a wider one: a source built with
// QUELLMOOR_LANE_WIDTH 8 (AVX2) or 16 (AVX-512F) gets the wider register, in its own namespace,
// so that no inline function of one width meets another's at link time.
#pragma once

#include "row_products.h"

#if QUELLMOOR_MATH_SSE

#include <cstdint>

#if defined(QUELLMOOR_LANE_WIDTH) && QUELLMOOR_LANE_WIDTH != 4
#include <immintrin.h>
#endif

// Forced only when optimizing: unoptimized builds (the sanitizers') would otherwise spend minutes
// inlining whole lane chains into one function, for code that runs no faster.
#if defined(_MSC_VER)
#define QUELLMOOR_ALWAYS_INLINE __forceinline
#elif defined(__OPTIMIZE__)
#define QUELLMOOR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QUELLMOOR_ALWAYS_INLINE inline
#endif

// One copy of a large body that several files share: neither inlined nor cloned for one caller,
// as a clone is the file's own and the linker keeps both.
#if defined(_MSC_VER)
#define QUELLMOOR_SHARED_BODY inline __declspec(noinline)
#elif defined(__clang__)
#define QUELLMOOR_SHARED_BODY inline __attribute__((noinline))
#else
#define QUELLMOOR_SHARED_BODY inline __attribute__((noinline, noclone))
#endif

// The loops over a group's registers are unrolled whatever the optimization level: at -O2 GCC
// keeps them as loops, through memory, which takes a batch in six times as long.
#if defined(__GNUC__)
#define QUELLMOOR_EVERY_REGISTER _Pragma("GCC unroll 16")
#else
#define QUELLMOOR_EVERY_REGISTER
#endif

#if !defined(QUELLMOOR_LANE_WIDTH) || QUELLMOOR_LANE_WIDTH == 4
#define QUELLMOOR_LANES_NAMESPACE sse2
#elif QUELLMOOR_LANE_WIDTH == 8 && defined(__AVX2__)
#define QUELLMOOR_LANES_NAMESPACE avx2
#elif QUELLMOOR_LANE_WIDTH == 16 && defined(__AVX512F__)
#define QUELLMOOR_LANES_NAMESPACE avx512
#else
#error "QUELLMOOR_LANE_WIDTH is 4, or 8 with AVX2, or 16 with AVX-512F"
#endif

namespace quellmoor::math {

// Four copies of a float or of a bit pattern, in memory, so an instruction reads it as its operand
// (a wider register takes the first as a broadcast).
struct alignas(16) FloatLanes {
    float lane[4];
};

struct alignas(16) BitLanes {
    std::uint32_t lane[4];
};

constexpr FloatLanes splatFloat(float value) { return {{value, value, value, value}}; }
constexpr BitLanes splatBits(std::uint32_t value) { return {{value, value, value, value}}; }

inline namespace QUELLMOOR_LANES_NAMESPACE {

// The register's instructions, by what they do.
namespace lanes {

#if QUELLMOOR_LANE_WIDTH == 16
using Register = __m512;
constexpr int kCount = 16;

// GCC 12's forms of andnot, srai, extract and the conversions start from an undefined register that
// its -Wmaybe-uninitialized reports; the same instructions with all lanes selected do not.
constexpr __mmask16 kEveryLane = 0xffff;

QUELLMOOR_ALWAYS_INLINE __m512i asInts(Register a) { return _mm512_castps_si512(a); }
QUELLMOOR_ALWAYS_INLINE Register asFloats(__m512i a) { return _mm512_castsi512_ps(a); }
// AVX-512F compares into mask registers; the lanes here hold masks as all ones or zeros.
QUELLMOOR_ALWAYS_INLINE Register fromMask(__mmask16 mask) {
    return asFloats(_mm512_maskz_mov_epi32(mask, _mm512_set1_epi32(-1)));
}
QUELLMOOR_ALWAYS_INLINE Register broadcast(const float* value) { return _mm512_set1_ps(*value); }
QUELLMOOR_ALWAYS_INLINE Register zero() { return _mm512_setzero_ps(); }
QUELLMOOR_ALWAYS_INLINE Register loadUnaligned(const float* from) { return _mm512_loadu_ps(from); }
QUELLMOOR_ALWAYS_INLINE void storeUnaligned(float* to, Register a) { _mm512_storeu_ps(to, a); }
QUELLMOOR_ALWAYS_INLINE Register add(Register a, Register b) { return _mm512_add_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register sub(Register a, Register b) { return _mm512_sub_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register mul(Register a, Register b) { return _mm512_mul_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register div(Register a, Register b) { return _mm512_div_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitAnd(Register a, Register b) {
    return asFloats(_mm512_and_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register bitOr(Register a, Register b) {
    return asFloats(_mm512_or_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register bitXor(Register a, Register b) {
    return asFloats(_mm512_xor_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register andNot(Register a, Register b) {
    return asFloats(_mm512_maskz_andnot_epi32(kEveryLane, asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register less(Register a, Register b) {
    return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_LT_OS));
}
QUELLMOOR_ALWAYS_INLINE Register greater(Register a, Register b) {
    return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_GT_OS));
}
QUELLMOOR_ALWAYS_INLINE Register greaterOrEqual(Register a, Register b) {
    return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_GE_OS));
}
QUELLMOOR_ALWAYS_INLINE Register unordered(Register a, Register b) {
    return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_UNORD_Q));
}
QUELLMOOR_ALWAYS_INLINE Register intSub(Register a, Register b) {
    return asFloats(_mm512_sub_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intEqual(Register a, Register b) {
    return fromMask(_mm512_cmpeq_epi32_mask(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intGreater(Register a, Register b) {
    return fromMask(_mm512_cmpgt_epi32_mask(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intLess(Register a, Register b) {
    return fromMask(_mm512_cmplt_epi32_mask(asInts(a), asInts(b)));
}
template <int Shift>
QUELLMOOR_ALWAYS_INLINE Register intShiftRight(Register a) {
    return asFloats(_mm512_maskz_srai_epi32(kEveryLane, asInts(a), Shift));
}
QUELLMOOR_ALWAYS_INLINE Register truncated(Register a) {
    return _mm512_maskz_cvtepi32_ps(kEveryLane, _mm512_maskz_cvttps_epi32(kEveryLane, a));
}
QUELLMOOR_ALWAYS_INLINE std::uint64_t signBits(Register a) {
    return _mm512_cmplt_epi32_mask(asInts(a), _mm512_setzero_si512());
}
// Four SSE registers as one, lanes 0-3 first, and back.
QUELLMOOR_ALWAYS_INLINE Register joined(const __m128 (&fours)[4]) {
    Register r = _mm512_castps128_ps512(fours[0]);
    r = _mm512_insertf32x4(r, fours[1], 1);
    r = _mm512_insertf32x4(r, fours[2], 2);
    return _mm512_insertf32x4(r, fours[3], 3);
}
QUELLMOOR_ALWAYS_INLINE void split(Register a, __m128 (&fours)[4]) {
    fours[0] = _mm512_maskz_extractf32x4_ps(0xf, a, 0);
    fours[1] = _mm512_maskz_extractf32x4_ps(0xf, a, 1);
    fours[2] = _mm512_maskz_extractf32x4_ps(0xf, a, 2);
    fours[3] = _mm512_maskz_extractf32x4_ps(0xf, a, 3);
}

#elif QUELLMOOR_LANE_WIDTH == 8
using Register = __m256;
constexpr int kCount = 8;

QUELLMOOR_ALWAYS_INLINE __m256i asInts(Register a) { return _mm256_castps_si256(a); }
QUELLMOOR_ALWAYS_INLINE Register asFloats(__m256i a) { return _mm256_castsi256_ps(a); }
QUELLMOOR_ALWAYS_INLINE Register broadcast(const float* value) {
    return _mm256_broadcast_ss(value);
}
QUELLMOOR_ALWAYS_INLINE Register zero() { return _mm256_setzero_ps(); }
QUELLMOOR_ALWAYS_INLINE Register loadUnaligned(const float* from) { return _mm256_loadu_ps(from); }
QUELLMOOR_ALWAYS_INLINE void storeUnaligned(float* to, Register a) { _mm256_storeu_ps(to, a); }
QUELLMOOR_ALWAYS_INLINE Register add(Register a, Register b) { return _mm256_add_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register sub(Register a, Register b) { return _mm256_sub_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register mul(Register a, Register b) { return _mm256_mul_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register div(Register a, Register b) { return _mm256_div_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitAnd(Register a, Register b) { return _mm256_and_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitOr(Register a, Register b) { return _mm256_or_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitXor(Register a, Register b) { return _mm256_xor_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register andNot(Register a, Register b) { return _mm256_andnot_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register less(Register a, Register b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OS);
}
QUELLMOOR_ALWAYS_INLINE Register greater(Register a, Register b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OS);
}
QUELLMOOR_ALWAYS_INLINE Register greaterOrEqual(Register a, Register b) {
    return _mm256_cmp_ps(a, b, _CMP_GE_OS);
}
QUELLMOOR_ALWAYS_INLINE Register unordered(Register a, Register b) {
    return _mm256_cmp_ps(a, b, _CMP_UNORD_Q);
}
QUELLMOOR_ALWAYS_INLINE Register intSub(Register a, Register b) {
    return asFloats(_mm256_sub_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intEqual(Register a, Register b) {
    return asFloats(_mm256_cmpeq_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intGreater(Register a, Register b) {
    return asFloats(_mm256_cmpgt_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intLess(Register a, Register b) {
    return asFloats(_mm256_cmpgt_epi32(asInts(b), asInts(a)));
}
template <int Shift>
QUELLMOOR_ALWAYS_INLINE Register intShiftRight(Register a) {
    return asFloats(_mm256_srai_epi32(asInts(a), Shift));
}
QUELLMOOR_ALWAYS_INLINE Register truncated(Register a) {
    return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(a));
}
QUELLMOOR_ALWAYS_INLINE std::uint64_t signBits(Register a) {
    return static_cast<unsigned>(_mm256_movemask_ps(a));
}
QUELLMOOR_ALWAYS_INLINE Register joined(const __m128 (&fours)[2]) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(fours[0]), fours[1], 1);
}
QUELLMOOR_ALWAYS_INLINE void split(Register a, __m128 (&fours)[2]) {
    fours[0] = _mm256_castps256_ps128(a);
    fours[1] = _mm256_extractf128_ps(a, 1);
}

#else
using Register = __m128;
constexpr int kCount = 4;

QUELLMOOR_ALWAYS_INLINE __m128i asInts(Register a) { return _mm_castps_si128(a); }
QUELLMOOR_ALWAYS_INLINE Register asFloats(__m128i a) { return _mm_castsi128_ps(a); }
// The four stored lanes, aligned, as one operand.
QUELLMOOR_ALWAYS_INLINE Register broadcast(const float* value) { return _mm_load_ps(value); }
QUELLMOOR_ALWAYS_INLINE Register zero() { return _mm_setzero_ps(); }
QUELLMOOR_ALWAYS_INLINE Register loadUnaligned(const float* from) { return _mm_loadu_ps(from); }
QUELLMOOR_ALWAYS_INLINE void storeUnaligned(float* to, Register a) { _mm_storeu_ps(to, a); }
QUELLMOOR_ALWAYS_INLINE Register add(Register a, Register b) { return _mm_add_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register sub(Register a, Register b) { return _mm_sub_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register mul(Register a, Register b) { return _mm_mul_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register div(Register a, Register b) { return _mm_div_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitAnd(Register a, Register b) { return _mm_and_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitOr(Register a, Register b) { return _mm_or_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register bitXor(Register a, Register b) { return _mm_xor_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register andNot(Register a, Register b) { return _mm_andnot_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register less(Register a, Register b) { return _mm_cmplt_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register greater(Register a, Register b) { return _mm_cmpgt_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register greaterOrEqual(Register a, Register b) {
    return _mm_cmpge_ps(a, b);
}
QUELLMOOR_ALWAYS_INLINE Register unordered(Register a, Register b) { return _mm_cmpunord_ps(a, b); }
QUELLMOOR_ALWAYS_INLINE Register intSub(Register a, Register b) {
    return asFloats(_mm_sub_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intEqual(Register a, Register b) {
    return asFloats(_mm_cmpeq_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intGreater(Register a, Register b) {
    return asFloats(_mm_cmpgt_epi32(asInts(a), asInts(b)));
}
QUELLMOOR_ALWAYS_INLINE Register intLess(Register a, Register b) {
    return asFloats(_mm_cmplt_epi32(asInts(a), asInts(b)));
}
template <int Shift>
QUELLMOOR_ALWAYS_INLINE Register intShiftRight(Register a) {
    return asFloats(_mm_srai_epi32(asInts(a), Shift));
}
QUELLMOOR_ALWAYS_INLINE Register truncated(Register a) {
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
}
QUELLMOOR_ALWAYS_INLINE std::uint64_t signBits(Register a) {
    return static_cast<unsigned>(_mm_movemask_ps(a));
}
QUELLMOOR_ALWAYS_INLINE Register joined(const __m128 (&fours)[1]) { return fours[0]; }
QUELLMOOR_ALWAYS_INLINE void split(Register a, __m128 (&fours)[1]) { fours[0] = a; }
#endif

}  // namespace lanes

constexpr int kLanes = lanes::kCount;

// N registers side by side, one value a lane: lane j of registers[k] is value kLanes * k + j.
template <int N>
struct Wide {
    lanes::Register registers[N];
};

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> wide(const FloatLanes& constant) {
    Wide<N> r;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k) r.registers[k] = lanes::broadcast(constant.lane);
    return r;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> wide(const BitLanes& constant) {
    Wide<N> r;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k)
        r.registers[k] = lanes::broadcast(reinterpret_cast<const float*>(constant.lane));
    return r;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> zeros() {
    Wide<N> r;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k) r.registers[k] = lanes::zero();
    return r;
}

#define QUELLMOOR_WIDE_OP(name)                                                                   \
    template <int N>                                                                              \
    QUELLMOOR_ALWAYS_INLINE Wide<N> name(const Wide<N>& a, const Wide<N>& b) {                    \
        Wide<N> r;                                                                                \
        QUELLMOOR_EVERY_REGISTER                                                                  \
        for (int k = 0; k < N; ++k) r.registers[k] = lanes::name(a.registers[k], b.registers[k]); \
        return r;                                                                                 \
    }

QUELLMOOR_WIDE_OP(add)
QUELLMOOR_WIDE_OP(sub)
QUELLMOOR_WIDE_OP(mul)
QUELLMOOR_WIDE_OP(div)
QUELLMOOR_WIDE_OP(bitAnd)
QUELLMOOR_WIDE_OP(bitOr)
QUELLMOOR_WIDE_OP(bitXor)
QUELLMOOR_WIDE_OP(andNot)  // ~a & b
QUELLMOOR_WIDE_OP(less)
QUELLMOOR_WIDE_OP(greater)
QUELLMOOR_WIDE_OP(greaterOrEqual)
QUELLMOOR_WIDE_OP(unordered)
// On the lanes' bits as signed 32-bit integers.
QUELLMOOR_WIDE_OP(intSub)
QUELLMOOR_WIDE_OP(intEqual)
QUELLMOOR_WIDE_OP(intGreater)
QUELLMOOR_WIDE_OP(intLess)

#undef QUELLMOOR_WIDE_OP

// The lanes' bits shifted right, copying the sign bit.
template <int Shift, int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> intShiftRight(const Wide<N>& a) {
    Wide<N> r;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k) r.registers[k] = lanes::intShiftRight<Shift>(a.registers[k]);
    return r;
}

// Truncation toward zero to int32 and back, as the scalar conversions do it.
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> truncated(const Wide<N>& a) {
    Wide<N> r;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k) r.registers[k] = lanes::truncated(a.registers[k]);
    return r;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> select(const Wide<N>& mask, const Wide<N>& ifTrue,
                                       const Wide<N>& ifFalse) {
    return bitOr(bitAnd(mask, ifTrue), andNot(mask, ifFalse));
}

// The lanes of N registers, one bit each.
template <int N>
constexpr std::uint64_t kAllLanes = N* kLanes == 64 ? ~std::uint64_t{0}
                                                    : (std::uint64_t{1} << (N * kLanes)) - 1;

// Bit kLanes * k + j for lane j of register k.
template <int N>
QUELLMOOR_ALWAYS_INLINE std::uint64_t maskBits(const Wide<N>& mask) {
    std::uint64_t bits = 0;
    QUELLMOOR_EVERY_REGISTER
    for (int k = 0; k < N; ++k) bits |= lanes::signBits(mask.registers[k]) << (kLanes * k);
    return bits;
}

}  // namespace QUELLMOOR_LANES_NAMESPACE
}  // namespace quellmoor::math

#endif
