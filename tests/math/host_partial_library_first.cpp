// A Windows host translation unit that includes the library's headers before MinGW-w64's
// directxmath.h.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <directxmath.h>

#include "host_partial_directxmath_work.h"

quellmoor::test::PartialHostResult quellmoor::test::convertWhereTheLibraryComesFirst(
    const float (&m)[3][4]) {
    return convert(m);
}
