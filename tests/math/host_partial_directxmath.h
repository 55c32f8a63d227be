// What the host translation units of the MinGW-w64 directxmath.h test hand back, in plain floats.
#pragma once

namespace quellmoor::test {

struct PartialHostResult {
    float quaternion[4];    // M34ToQuaternion of one radian about Y, x y z w
    float roundTrip[3][4];  // an M34 through M34ToXMMATRIX and XMMATRIXToM34
};

// In a translation unit that includes MinGW-w64's directxmath.h before the library's headers.
PartialHostResult convertWherePartialDirectXMathComesFirst(const float (&m)[3][4]);

// And in one that includes the library's headers first.
PartialHostResult convertWhereTheLibraryComesFirst(const float (&m)[3][4]);

}  // namespace quellmoor::test
