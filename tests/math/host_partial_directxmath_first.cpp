// A Windows host translation unit that includes MinGW-w64's directxmath.h before the library's
// headers, as #include <DirectXMath.h> does on a case-insensitive file system.
#include <directxmath.h>

#include <QuellmoorCommon/QuellmoorCommon.h>

#include "host_partial_directxmath_work.h"

quellmoor::test::PartialHostResult quellmoor::test::convertWherePartialDirectXMathComesFirst(
    const float (&m)[3][4]) {
    return convert(m);
}
