// A host translation unit that includes its own DirectXMath before the library's headers.
#include <DirectXMath.h>
#include <QuellmoorCommon/QuellmoorCommon.h>

#include "host_rotation_work.h"

quellmoor::test::HostRotation quellmoor::test::rotateWhereDirectXMathComesFirst(
    const float (&M)[4][4], float angle) {
    return rotateAboutY(M, angle);
}
