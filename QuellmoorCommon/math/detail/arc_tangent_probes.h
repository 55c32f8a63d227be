// Whether the C runtime's atan2f is the one that arc_tangent.h replicates, found out once from
// pairs on which the implementations in use give different bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellmoor::math {

// One probe pair (y, x) and the bits of atan2f(y, x) in three implementations: glibc 2.36's
// (the replica's), a correctly rounded one, and MinGW-w64's (the x87 fpatan rounded to float).
struct ArcTangentProbe {
    std::uint32_t y, x;
    std::uint32_t glibc236, correctlyRounded, mingw;
};

extern const ArcTangentProbe kArcTangentProbes[];
extern const std::size_t kArcTangentProbeCount;

// Runs the probes: true when the C runtime's atan2f gives the replica's bits on every one of
// them, under round to nearest without flushing of subnormals (set for the test and restored).
bool runtimeArcTangentMatchesReplica();

// The answer of runtimeArcTangentMatchesReplica, found on the first call and kept.
bool runtimeArcTangentIsReplicated();

// The same answer, found when the library loads: for the single calls, which cannot afford a
// call to ask.
extern const bool kRuntimeArcTangentIsReplicated;

}  // namespace quellmoor::math
