// The transform math in its plain form: every rotation and translation a full 4x4 product, the
// conversions element by element from a table of the layout. Compiled with -ffp-contract=off like
// the library's own math.
#include "full_product_reference.h"

#include <cmath>
#include <cstring>

namespace full_product {
namespace {

// An XMMATRIX's sixteen floats, row by row: e[3][0] is the first element of the translation row.
// elementsOf and matrixOf copy the whole block with memcpy, which relies on both types having this
// size and order and carries -0 and NaN payloads over unchanged.
struct Elements {
    float e[4][4];
};

Elements elementsOf(const DirectX::XMMATRIX& X) {
    Elements elements;
    std::memcpy(&elements, &X, sizeof elements);
    return elements;
}

DirectX::XMMATRIX matrixOf(const Elements& elements) {
    DirectX::XMMATRIX X;
    std::memcpy(&X, &elements, sizeof X);
    return X;
}

// Guards the two rotation functions, whose switches take every other value for Y: without this
// check EulerRotNone would turn the matrix about Y.
bool namesAxis(MatrixRotationEulerID id) {
    return id == EulerRotX || id == EulerRotZ || id == EulerRotY;
}

// Axes in the order they are taken off the matrix, axes[0] first.
struct RemovalSequence {
    MatrixRotationEulerID axes[3];
};

// Tried from the top, and the first match wins, so the row order is part of the result. The rows
// are the six orders of three axes and each ordered pair with EulerRotNone in the last, middle or
// first slot.
constexpr RemovalSequence kIdentifyCandidates[24] = {
    {{EulerRotX, EulerRotZ, EulerRotY}},    {{EulerRotX, EulerRotZ, EulerRotNone}},
    {{EulerRotX, EulerRotY, EulerRotZ}},    {{EulerRotX, EulerRotY, EulerRotNone}},
    {{EulerRotX, EulerRotNone, EulerRotZ}}, {{EulerRotX, EulerRotNone, EulerRotY}},
    {{EulerRotZ, EulerRotX, EulerRotY}},    {{EulerRotZ, EulerRotX, EulerRotNone}},
    {{EulerRotZ, EulerRotY, EulerRotX}},    {{EulerRotZ, EulerRotY, EulerRotNone}},
    {{EulerRotZ, EulerRotNone, EulerRotX}}, {{EulerRotZ, EulerRotNone, EulerRotY}},
    {{EulerRotY, EulerRotX, EulerRotZ}},    {{EulerRotY, EulerRotX, EulerRotNone}},
    {{EulerRotY, EulerRotZ, EulerRotX}},    {{EulerRotY, EulerRotZ, EulerRotNone}},
    {{EulerRotY, EulerRotNone, EulerRotX}}, {{EulerRotY, EulerRotNone, EulerRotZ}},
    {{EulerRotNone, EulerRotX, EulerRotZ}}, {{EulerRotNone, EulerRotX, EulerRotY}},
    {{EulerRotNone, EulerRotZ, EulerRotX}}, {{EulerRotNone, EulerRotZ, EulerRotY}},
    {{EulerRotNone, EulerRotY, EulerRotX}}, {{EulerRotNone, EulerRotY, EulerRotZ}},
};

// Only the diagonal is examined, which for a rotation is enough: all three entries reach 1 only at
// the identity. The bound is inclusive, so tolerance 0 accepts exact ones, and a NaN on the
// diagonal or as the tolerance fails the comparison.
bool diagonalWithin(const Elements& X, float tolerance) {
    return tolerance >= std::fabs(1.0f - X.e[0][0]) && tolerance >= std::fabs(1.0f - X.e[1][1]) &&
           tolerance >= std::fabs(1.0f - X.e[2][2]);
}

// The layout, as the conversions document it: the XMMATRIX's rows (m00, m10, m20, 0),
// (m01, m11, m21, 0), (m02, m12, m22, 0), (m03, m13, m23, 1). Each entry is the M34 element,
// counted row by row over its twelve floats, that an XMMATRIX element takes, or one of the
// constants.
constexpr int kPlusZero = -1, kOne = -2;
// Row 1, column 0 holds 1, so that element comes from m[0][1]; row 3 holds 3, 7, 11, the
// translation. The negative entries cannot be mistaken for an index.
constexpr int kM34SourceOfXMMATRIX[4][4] = {
    {0, 4, 8, kPlusZero}, {1, 5, 9, kPlusZero}, {2, 6, 10, kPlusZero}, {3, 7, 11, kOne}};

}  // namespace

DirectX::XMMATRIX rotationAbout(MatrixRotationEulerID id, float angle) {
    switch (id) {
        case EulerRotX:
            return DirectX::XMMatrixRotationX(angle);
        case EulerRotZ:
            return DirectX::XMMatrixRotationZ(angle);
        default:
            return DirectX::XMMatrixRotationY(angle);
    }
}

DirectX::XMMATRIX M34ToXMMATRIX(const float (&m)[3][4]) {
    const float plusZero = 0.0f, one = 1.0f;
    float elements[12];
    std::memcpy(elements, m, sizeof elements);
    Elements X;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int source = kM34SourceOfXMMATRIX[r][c];
            const float* from = source == kPlusZero ? &plusZero
                                : source == kOne    ? &one
                                                    : &elements[source];
            // Copied as bytes, not assigned as a float, so that a signalling NaN keeps its bits on
            // every target.
            std::memcpy(&X.e[r][c], from, sizeof(float));
        }
    }
    return matrixOf(X);
}

// The reverse reads the same table: an M34 element is the XMMATRIX element that takes it.
void XMMATRIXToM34(const DirectX::XMMATRIX& X, float (&m)[3][4]) {
    const Elements elements = elementsOf(X);
    float to[12];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int source = kM34SourceOfXMMATRIX[r][c];
            // The constants have no place in an M34 and are skipped. Each index from 0 to 11
            // occurs once in the table, so the array is filled completely.
            if (source >= 0) std::memcpy(&to[source], &elements.e[r][c], sizeof(float));
        }
    }
    std::memcpy(m, to, sizeof to);
}

// Vectors are rows here, so a factor on the right acts after what M already does. A value that
// names no axis leaves M untouched.
void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!namesAxis(id)) return;
    M = DirectX::XMMatrixMultiply(M, rotationAbout(id, angle));
}

// Measures the turn about one axis from M, stores it in angle and multiplies by its inverse. When
// id names no axis, neither M nor angle is written.
void UnRotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!namesAxis(id)) return;
    const Elements X = elementsOf(M);
    float removal;
    switch (id) {
        case EulerRotX:
            // Row 2 of a rotation about X by a is (0, -sin a, cos a), so atan2 yields the removal
            // itself: for a = 0.5 it gives -0.5 and angle becomes 0.5. The Z and Y cases read a
            // positive sine and negate for the removal instead. Moving the negation could change
            // the sign of a zero.
            removal = std::atan2(X.e[2][1], X.e[2][2]);
            angle = -removal;
            break;
        case EulerRotZ:
            angle = std::atan2(X.e[0][1], X.e[0][0]);
            removal = -angle;
            break;
        default:
            angle = std::atan2(X.e[2][0], X.e[2][2]);
            removal = -angle;
            break;
    }
    M = DirectX::XMMatrixMultiply(M, rotationAbout(id, removal));
}

void EulerXYZToM34(float (&angles)[3], const float& x, const float& y, const float& z,
                   float (&m)[3][4], MatrixRotationEulerID (&order)[3]) {
    DirectX::XMMATRIX X = DirectX::XMMatrixIdentity();
    // order[0] acts first. The qualified name keeps the call in this namespace, since the
    // arguments' types can also bring in the library's RotateMatrix. The product with the identity
    // is not skipped, because adding +0 terms can turn -0 into +0.
    for (int i = 0; i < 3; ++i) full_product::RotateMatrix(X, order[i], angles[i]);
    // Multiplied last, so the offsets are not rotated.
    X = DirectX::XMMatrixMultiply(X, DirectX::XMMatrixTranslation(x, y, z));
    XMMATRIXToM34(X, m);
}

void M34ToEulerXYZ(float (&angles)[3], float& x, float& y, float& z, const float (&m)[3][4],
                   MatrixRotationEulerID (&order)[3]) {
    DirectX::XMMATRIX X = M34ToXMMATRIX(m);
    // Last rotation first, the reverse of EulerXYZToM34. An entry that names no axis leaves its
    // angle as the caller passed it.
    for (int i = 2; i >= 0; --i) full_product::UnRotateMatrix(X, order[i], angles[i]);
    // Read from m, because the removals have rotated the translation row of X as well.
    x = m[0][3];
    y = m[1][3];
    z = m[2][3];
}

// Finds a sequence of removals that brings the rotation back to the identity. If none does, order
// keeps its old contents; the axis array is never written.
void IdentifyM34(const float (&m)[3][4], MatrixRotationEulerID (&order)[3],
                 MatrixRotationAxisID (&)[3], float tolerance) {
    for (const RemovalSequence& candidate : kIdentifyCandidates) {
        // Each candidate needs a fresh matrix, as UnRotateMatrix overwrites it.
        DirectX::XMMATRIX X = M34ToXMMATRIX(m);
        float discarded[3];
        for (int i = 0; i < 3; ++i)
            full_product::UnRotateMatrix(X, candidate.axes[i], discarded[i]);
        if (diagonalWithin(elementsOf(X), tolerance)) {
            for (int i = 0; i < 3; ++i) order[i] = candidate.axes[i];
            return;
        }
    }
}

void YPRXYZToM34(const float& yaw, const float& pitch, const float& roll, const float& x,
                 const float& y, const float& z, float (&m)[3][4]) {
    using namespace DirectX;
    // Roll about Z acts first, then pitch about X, then yaw about Y; M34ToYPRXYZ peels them off in
    // reverse.
    const XMMATRIX rollPitch = XMMatrixMultiply(XMMatrixRotationZ(roll), XMMatrixRotationX(pitch));
    const XMMATRIX rotation = XMMatrixMultiply(rollPitch, XMMatrixRotationY(yaw));
    XMMATRIXToM34(XMMatrixMultiply(rotation, XMMatrixTranslation(x, y, z)), m);
}

void M34ToYPRXYZ(float& yaw, float& pitch, float& roll, float& x, float& y, float& z,
                 const float (&m)[3][4]) {
    using namespace DirectX;
    const XMMATRIX X = M34ToXMMATRIX(m);
    // Row 2 of the XMMATRIX is (cos p sin y, -sin p, cos p cos y) for pitch p and yaw y, and its
    // first and third elements are m[0][2] and m[2][2]. The ratio gives y while cos p is positive.
    // Beyond a quarter turn of pitch an equivalent triple comes out: pitch 2 returns as about
    // 1.14, with yaw and roll half a turn away.
    const float measuredYaw = std::atan2(m[0][2], m[2][2]);

    const XMMATRIX withoutYaw = XMMatrixMultiply(X, XMMatrixRotationY(-measuredYaw));
    const Elements b = elementsOf(withoutYaw);
    // With yaw gone, row 2 is (0, -sin p, cos p), so this is -p, ready to use as the removal and
    // negated for the result.
    const float pitchRemoval = std::atan2(b.e[2][1], b.e[2][2]);

    const XMMATRIX withoutPitch = XMMatrixMultiply(withoutYaw, XMMatrixRotationX(pitchRemoval));
    const Elements h = elementsOf(withoutPitch);
    // Only roll is left, and row 0 is (cos r, sin r, 0).
    const float measuredRoll = std::atan2(h.e[0][1], h.e[0][0]);

    // All of m is read before any output is written, so an output that refers to an element of m
    // cannot disturb a later read.
    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    yaw = measuredYaw;
    pitch = -pitchRemoval;
    roll = measuredRoll;
    x = tx;
    y = ty;
    z = tz;
}

}  // namespace full_product
