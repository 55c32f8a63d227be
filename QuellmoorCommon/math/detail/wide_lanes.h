// N groups of four float lanes, worked side by side: each operation is one SSE2 instruction per
// group, so the long dependency chains of independent groups interleave in one instruction
// stream. Masks are lanes of all ones or all zeros, as the comparisons give them.
#pragma once

#include "row_products.h"

#if QUELLMOOR_MATH_SSE

#include <cstdint>

// Forced only when optimizing: unoptimized builds (the sanitizers') would otherwise spend minutes
// inlining whole lane chains into one function, for code that runs no faster.
#if defined(_MSC_VER)
#define QUELLMOOR_ALWAYS_INLINE __forceinline
#elif defined(__OPTIMIZE__)
#define QUELLMOOR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QUELLMOOR_ALWAYS_INLINE inline
#endif

namespace quellmoor::math {

template <int N>
struct Wide {
    __m128 g[N];
};

// Four copies of a float or of a bit pattern, in memory, so an instruction reads it as its operand.
struct alignas(16) FloatLanes {
    float lane[4];
};

struct alignas(16) BitLanes {
    std::uint32_t lane[4];
};

constexpr FloatLanes splatFloat(float value) { return {{value, value, value, value}}; }
constexpr BitLanes splatBits(std::uint32_t value) { return {{value, value, value, value}}; }

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> wide(const FloatLanes& constant) {
    Wide<N> r;
    for (int k = 0; k < N; ++k) r.g[k] = _mm_load_ps(constant.lane);
    return r;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> wide(const BitLanes& constant) {
    Wide<N> r;
    for (int k = 0; k < N; ++k)
        r.g[k] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(constant.lane)));
    return r;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> zeros() {
    Wide<N> r;
    for (int k = 0; k < N; ++k) r.g[k] = _mm_setzero_ps();
    return r;
}

#define QUELLMOOR_WIDE_FLOAT_OP(name, instruction)                             \
    template <int N>                                                           \
    QUELLMOOR_ALWAYS_INLINE Wide<N> name(const Wide<N>& a, const Wide<N>& b) { \
        Wide<N> r;                                                             \
        for (int k = 0; k < N; ++k) r.g[k] = instruction(a.g[k], b.g[k]);      \
        return r;                                                              \
    }

#define QUELLMOOR_WIDE_INT_OP(name, instruction)                                                   \
    template <int N>                                                                               \
    QUELLMOOR_ALWAYS_INLINE Wide<N> name(const Wide<N>& a, const Wide<N>& b) {                     \
        Wide<N> r;                                                                                 \
        for (int k = 0; k < N; ++k)                                                                \
            r.g[k] =                                                                               \
                _mm_castsi128_ps(instruction(_mm_castps_si128(a.g[k]), _mm_castps_si128(b.g[k]))); \
        return r;                                                                                  \
    }

QUELLMOOR_WIDE_FLOAT_OP(add, _mm_add_ps)
QUELLMOOR_WIDE_FLOAT_OP(sub, _mm_sub_ps)
QUELLMOOR_WIDE_FLOAT_OP(mul, _mm_mul_ps)
QUELLMOOR_WIDE_FLOAT_OP(div, _mm_div_ps)
QUELLMOOR_WIDE_FLOAT_OP(bitAnd, _mm_and_ps)
QUELLMOOR_WIDE_FLOAT_OP(bitOr, _mm_or_ps)
QUELLMOOR_WIDE_FLOAT_OP(bitXor, _mm_xor_ps)
QUELLMOOR_WIDE_FLOAT_OP(andNot, _mm_andnot_ps)  // ~a & b
QUELLMOOR_WIDE_FLOAT_OP(less, _mm_cmplt_ps)
QUELLMOOR_WIDE_FLOAT_OP(greater, _mm_cmpgt_ps)
QUELLMOOR_WIDE_FLOAT_OP(greaterOrEqual, _mm_cmpge_ps)
QUELLMOOR_WIDE_FLOAT_OP(unordered, _mm_cmpunord_ps)
// On the lanes' bits as signed 32-bit integers.
QUELLMOOR_WIDE_INT_OP(intSub, _mm_sub_epi32)
QUELLMOOR_WIDE_INT_OP(intEqual, _mm_cmpeq_epi32)
QUELLMOOR_WIDE_INT_OP(intGreater, _mm_cmpgt_epi32)
QUELLMOOR_WIDE_INT_OP(intLess, _mm_cmplt_epi32)

#undef QUELLMOOR_WIDE_FLOAT_OP
#undef QUELLMOOR_WIDE_INT_OP

// The lanes' bits shifted right, copying the sign bit.
template <int Shift, int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> intShiftRight(const Wide<N>& a) {
    Wide<N> r;
    for (int k = 0; k < N; ++k)
        r.g[k] = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(a.g[k]), Shift));
    return r;
}

// Truncation toward zero to int32 and back, as the scalar conversions do it.
template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> truncated(const Wide<N>& a) {
    Wide<N> r;
    for (int k = 0; k < N; ++k) r.g[k] = _mm_cvtepi32_ps(_mm_cvttps_epi32(a.g[k]));
    return r;
}

template <int N>
QUELLMOOR_ALWAYS_INLINE Wide<N> select(const Wide<N>& mask, const Wide<N>& ifTrue,
                                       const Wide<N>& ifFalse) {
    return bitOr(bitAnd(mask, ifTrue), andNot(mask, ifFalse));
}

// Bit 4k + j for lane j of group k.
template <int N>
QUELLMOOR_ALWAYS_INLINE unsigned maskBits(const Wide<N>& mask) {
    unsigned bits = 0;
    for (int k = 0; k < N; ++k)
        bits |= static_cast<unsigned>(_mm_movemask_ps(mask.g[k])) << (4 * k);
    return bits;
}

}  // namespace quellmoor::math

#endif
