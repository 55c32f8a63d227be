// Transform math on M34, a 3x4 float transform in column-vector form (float[3][4], row-major,
// translation in column 3), and on DirectXMath's row-vector XMMATRIX. Angles are radians.
#pragma once

#include <QuellmoorCommon/Export.h>
#include <QuellmoorCommon/math/DirectXMathTypes.h>

#include <cstddef>

// A transform as twelve floats, row-major, translation in column 3 (column-vector form).
using M34 = float[3][4];

// The axis of one elementary rotation. Any value other than 0, 1 and 2 means no rotation.
enum MatrixRotationEulerID : int {
    EulerRotX = 0,
    EulerRotZ = 1,
    EulerRotY = 2,
    EulerRotNone = 3,
};

// Element type of IdentifyM34's third parameter; no operation reads or writes it.
enum MatrixRotationAxisID : int {
    AxisX = 0,
    AxisY = 1,
    AxisZ = 2,
};

// The XMMATRIX whose rows are the columns of m, with the w column (0, 0, 0, 1). Bit for bit.
QUELLMOOR_API DirectX::XMMATRIX M34ToXMMATRIX(const float (&m)[3][4]);

// Writes the transpose of the first three columns of X into m. The w column of X is dropped.
QUELLMOOR_API void XMMATRIXToM34(const DirectX::XMMATRIX& X, float (&m)[3][4]);

// The quaternion {x, y, z, w} of the linear part of m, not normalised; w is never negative.
QUELLMOOR_API DirectX::XMFLOAT4 M34ToQuaternion(const float (&m)[3][4]);

// M := M * R(angle) about the axis id; does nothing for an id other than 0, 1 and 2.
QUELLMOOR_API void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle);

// Measures the angle of the rotation about id with which M ends, writes it and removes it.
// Does nothing for an id other than 0, 1 and 2.
QUELLMOOR_API void UnRotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle);

// Composes R(order[0], angles[0]) * R(order[1], angles[1]) * R(order[2], angles[2]), then the
// translation (x, y, z), into m.
QUELLMOOR_API void EulerXYZToM34(float (&angles)[3], const float& x, const float& y, const float& z,
                                 float (&m)[3][4], MatrixRotationEulerID (&order)[3]);

// Removes the rotations of order[2], order[1], order[0] from m, writing their angles, and copies
// the translation out. An entry that names no axis leaves its angle as it was.
QUELLMOOR_API void M34ToEulerXYZ(float (&angles)[3], float& x, float& y, float& z,
                                 const float (&m)[3][4], MatrixRotationEulerID (&order)[3]);

// Stores in order the first of the 24 removal sequences that leaves every diagonal element
// within tolerance of 1; stores nothing when none does. axes is neither read nor written.
QUELLMOOR_API void IdentifyM34(const float (&m)[3][4], MatrixRotationEulerID (&order)[3],
                               MatrixRotationAxisID (&axes)[3], float tolerance);

// M34ToEulerXYZ on count matrices with one order: element i of each output is what the single call
// gives for m[i], bit for bit, and an angle whose order entry names no axis stays as it was. See
// the batch decompositions below.
QUELLMOOR_API void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z,
                                 const float (*m)[3][4], MatrixRotationEulerID (&order)[3],
                                 std::size_t count);

// Composes roll about Z, then pitch about X, then yaw about Y, then the translation, into m.
QUELLMOOR_API void YPRXYZToM34(const float& yaw, const float& pitch, const float& roll,
                               const float& x, const float& y, const float& z, float (&m)[3][4]);

// Takes m apart into yaw in (-pi, pi], pitch in [-pi/2, pi/2], roll in (-pi, pi] and its
// translation.
QUELLMOOR_API void M34ToYPRXYZ(float& yaw, float& pitch, float& roll, float& x, float& y, float& z,
                               const float (&m)[3][4]);

// M34ToYPRXYZ on count matrices: element i of each output is what the single call gives for m[i],
// bit for bit.
//
// The batch decompositions, both overloads: any count (0 does nothing), float-aligned pointers
// (as every float* is; no wider alignment needed), nothing allocated, nothing written but
// elements 0 to count - 1 of the outputs. The outputs must not overlap one another, the matrices
// or the order: as for memcpy, an overlap is the caller's fault and its results are undefined.
// Matrices are taken apart side by side in the widest vector lanes the processor has (SSE2,
// AVX2 or AVX-512F, chosen once from cpuid), with a replica of glibc 2.36's atan2f where the C
// runtime's atan2f is found to be that one (checked once, at the first batch call), else in SSE2
// lanes with the C runtime's atan2f lane by lane; a matrix whose values would take a single
// call off the common path (a zero, subnormal, infinite or NaN input of an arc tangent, and the
// like) is taken apart by the single call. Round to nearest is assumed; under flush-to-zero or
// denormals-are-zero the batch gives what the single calls give under them. Floating-point
// exception flags and errno are not part of the results.
QUELLMOOR_API void M34ToYPRXYZ(float* yaw, float* pitch, float* roll, float* x, float* y, float* z,
                               const float (*m)[3][4], std::size_t count);

// The same calls for inputs that are constants, temporaries or const arrays, such as
// RotateMatrix(M, EulerRotY, 0.5f) or EulerXYZToM34({0.5f, 0.25f, -0.75f}, ...). They copy the
// inputs and call the exported functions above, so they give the same bits and add no symbol. A
// call with modifiable lvalues binds them without a const conversion, which overload resolution
// prefers: it calls the exported function directly, as it always has.
inline void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, const float& angle) {
    float copy = angle;
    RotateMatrix(M, id, copy);
}

inline void EulerXYZToM34(const float (&angles)[3], const float& x, const float& y, const float& z,
                          float (&m)[3][4], const MatrixRotationEulerID (&order)[3]) {
    float anglesCopy[3] = {angles[0], angles[1], angles[2]};
    MatrixRotationEulerID orderCopy[3] = {order[0], order[1], order[2]};
    EulerXYZToM34(anglesCopy, x, y, z, m, orderCopy);
}

inline void M34ToEulerXYZ(float (&angles)[3], float& x, float& y, float& z, const float (&m)[3][4],
                          const MatrixRotationEulerID (&order)[3]) {
    MatrixRotationEulerID orderCopy[3] = {order[0], order[1], order[2]};
    M34ToEulerXYZ(angles, x, y, z, m, orderCopy);
}

inline void M34ToEulerXYZ(float (*angles)[3], float* x, float* y, float* z, const float (*m)[3][4],
                          const MatrixRotationEulerID (&order)[3], std::size_t count) {
    MatrixRotationEulerID orderCopy[3] = {order[0], order[1], order[2]};
    M34ToEulerXYZ(angles, x, y, z, m, orderCopy, count);
}
