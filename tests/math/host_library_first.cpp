// A host translation unit that includes the library's headers before its own DirectXMath.
#include <QuellmoorCommon/QuellmoorCommon.h>

#include <DirectXMath.h>

#include "host_rotation_work.h"

quellmoor::test::HostRotation quellmoor::test::rotateWhereTheLibraryComesFirst(
    const float (&M)[4][4], float angle) {
    return rotateAboutY(M, angle);
}
