// The probes that tell glibc 2.36's atan2f from the others. The first twenty pairs are random
// pairs on which glibc 2.36 is one ulp off the correctly rounded result, one for each band of
// its reduction (|y/x| below 0.4375, then from 7/16, 11/16, 19/16 and 39/16) in each quadrant;
// a correctly rounded atan2f and MinGW-w64's give the correctly rounded bits there. Then two
// NaNs, where glibc returns x's and the x87 the one with the larger significand; then the
// zeros, infinities, x = 1 and far-apart exponents, each on its own branch of glibc's code.
#include "detail/arc_tangent_probes.h"

#include <cmath>
#include <cstring>

#include "detail/arc_tangent.h"
#include "detail/row_products.h"

namespace quellmoor::math {

const ArcTangentProbe kArcTangentProbes[] = {
    {0x3e362308u, 0x3f02e918u, 0x3eab62bau, 0x3eab62bbu, 0x3eab62bbu},
    {0xbd321f20u, 0x3e9ca2ccu, 0xbe1096cbu, 0xbe1096ccu, 0xbe1096ccu},
    {0x3e714fa0u, 0xbf1ddbbcu, 0x4031b318u, 0x4031b319u, 0x4031b319u},
    {0xbe08dd24u, 0xbf5922c4u, 0xc03f0f24u, 0xc03f0f25u, 0xc03f0f25u},
    {0x3e135d10u, 0x3e8b9054u, 0x3ef8b46eu, 0x3ef8b46du, 0x3ef8b46du},
    {0xbf110dd2u, 0x3f759a5cu, 0xbf089241u, 0xbf089242u, 0xbf089242u},
    {0x3edae468u, 0xbf4853bfu, 0x40290f6cu, 0x40290f6bu, 0x40290f6bu},
    {0xbea0ad22u, 0xbf282120u, 0xc02c888au, 0xc02c8889u, 0xc02c8889u},
    {0x3eaced1cu, 0x3e949520u, 0x3f5c6899u, 0x3f5c6898u, 0x3f5c6898u},
    {0xbf6d7923u, 0x3f6e8e7eu, 0xbf487ab2u, 0xbf487ab3u, 0xbf487ab3u},
    {0x3ed3185cu, 0xbf054f7au, 0x401e33bau, 0x401e33b9u, 0x401e33b9u},
    {0xbeaa1cd2u, 0xbedcb140u, 0xc01f08aau, 0xc01f08a9u, 0xc01f08a9u},
    {0x3f71d80cu, 0x3f02b48au, 0x3f89a3d7u, 0x3f89a3d8u, 0x3f89a3d8u},
    {0xbf6d5d06u, 0x3f16572cu, 0xbf80cb05u, 0xbf80cb06u, 0xbf80cb06u},
    {0x3f6f5792u, 0xbf0ceba2u, 0x4006965au, 0x4006965bu, 0x4006965bu},
    {0xbf71ad17u, 0xbf299bedu, 0xc00bb1e0u, 0xc00bb1dfu, 0xc00bb1dfu},
    {0x3f5f1e4cu, 0x3e882258u, 0x3fa32926u, 0x3fa32925u, 0x3fa32925u},
    {0xbf5cae18u, 0x3e45a3a8u, 0xbfacde34u, 0xbfacde33u, 0xbfacde33u},
    {0x3f22f4fcu, 0xbe3673a0u, 0x3febfeffu, 0x3febff00u, 0x3febff00u},
    {0xbf5c25f9u, 0xbd40e550u, 0xbfd01089u, 0xbfd0108au, 0xbfd0108au},
    // Both NaN: correct rounding says nothing of which comes out; glibc's is x, quieted.
    {0x7fc54321u, 0x7fc12345u, 0x7fc12345u, 0x7fc12345u, 0x7fc54321u},
    {0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u},
    {0x80000000u, 0x00000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x00000000u, 0x80000000u, 0x40490fdbu, 0x40490fdbu, 0x40490fdbu},
    {0x80000000u, 0x80000000u, 0xc0490fdbu, 0xc0490fdbu, 0xc0490fdbu},
    {0x7f800000u, 0x7f800000u, 0x3f490fdbu, 0x3f490fdbu, 0x3f490fdbu},
    {0xff800000u, 0xff800000u, 0xc016cbe4u, 0xc016cbe4u, 0xc016cbe4u},
    {0x3f000000u, 0x3f800000u, 0x3eed6338u, 0x3eed6338u, 0x3eed6338u},
    {0x00000001u, 0x3f800000u, 0x00000001u, 0x00000001u, 0x00000001u},
    {0x7149f2cau, 0x0d8ef3c2u, 0x3fc90fdbu, 0x3fc90fdbu, 0x3fc90fdbu},
    {0x0d8ef3c2u, 0xf149f2cau, 0x40490fdbu, 0x40490fdbu, 0x40490fdbu},
};

const std::size_t kArcTangentProbeCount = sizeof kArcTangentProbes / sizeof kArcTangentProbes[0];

namespace {

// Sets round to nearest without flushing for the probes and restores the host's setting.
class DefaultFloatingPointMode {
  public:
#if QUELLMOOR_MATH_SSE
    DefaultFloatingPointMode() : saved_(_mm_getcsr()) { _mm_setcsr((saved_ & 0x3f) | 0x1f80); }
    ~DefaultFloatingPointMode() { _mm_setcsr(saved_); }

  private:
    unsigned saved_;
#endif
};

}  // namespace

bool runtimeArcTangentMatchesReplica() {
    [[maybe_unused]] const DefaultFloatingPointMode mode;
    for (std::size_t i = 0; i < kArcTangentProbeCount; ++i) {
        // Read through volatile, so that no compiler folds the call with arc tangents of its own.
        volatile std::uint32_t yBits = kArcTangentProbes[i].y, xBits = kArcTangentProbes[i].x;
        const float y = glibc236::floatOf(yBits), x = glibc236::floatOf(xBits);
        if (glibc236::bitsOf(std::atan2(y, x)) != glibc236::bitsOf(glibc236::arcTangent2(y, x)))
            return false;
    }
    return true;
}

bool runtimeArcTangentIsReplicated() {
    static const bool replicated = runtimeArcTangentMatchesReplica();
    return replicated;
}

const bool kRuntimeArcTangentIsReplicated = runtimeArcTangentIsReplicated();

}  // namespace quellmoor::math
