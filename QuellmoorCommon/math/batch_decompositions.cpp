// The batch overloads of M34ToYPRXYZ and M34ToEulerXYZ: the path chosen once (batch_paths.h), or
// the single calls one by one where the build has no SSE.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/batch_paths.h"

#if QUELLMOOR_MATH_SSE

using namespace quellmoor::math::batch;

void M34ToYPRXYZ(float* yaw, float* pitch, float* roll, float* x, float* y, float* z,
                 const float (*m)[3][4], std::size_t count) {
    if (count == 0) return;
    yawPitchRollOn(chosenPath(), {yaw, pitch, roll, x, y, z}, m, count);
}

void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                   MatrixRotationEulerID (&order)[3], std::size_t count) {
    if (count == 0) return;
    eulerOn(chosenPath(), {angles, x, y, z}, eulerStepsOf(order), m, count);
}

#else

void M34ToYPRXYZ(float* yaw, float* pitch, float* roll, float* x, float* y, float* z,
                 const float (*m)[3][4], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        M34ToYPRXYZ(yaw[i], pitch[i], roll[i], x[i], y[i], z[i], m[i]);
}

void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                   MatrixRotationEulerID (&order)[3], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) M34ToEulerXYZ(angles[i], x[i], y[i], z[i], m[i], order);
}

#endif
