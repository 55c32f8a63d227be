// What a MatrixRotationEulerID names: an axis, or no rotation.
#pragma once

#include <QuellmoorCommon/math/Transform.h>

namespace quellmoor::math {

// Only X, Z and Y name an axis; every other value stands for no rotation.
inline bool namesAxis(MatrixRotationEulerID id) {
    return id == EulerRotX || id == EulerRotZ || id == EulerRotY;
}

}  // namespace quellmoor::math
