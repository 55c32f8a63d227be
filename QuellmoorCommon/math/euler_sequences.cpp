// Three-rotation sequences about caller-chosen axes: composing, taking apart, identifying.
//
// Each step gives the bits of the full product, row by row (row_products.h), on the rows that
// reach a result: composing needs all four (the order Z, X, Y in closed form); taking apart only
// rows 0 and 2, which the measurements read; identifying rows 0 to 2, whose diagonal is tested.
#include <QuellmoorCommon/math/Transform.h>

#include <cmath>

#include "detail/axis_ids.h"
#include "detail/axis_turns.h"
#include "detail/ordered_removals.h"
#include "detail/scalar_removals.h"
#include "detail/zxy_composition.h"

// The transform math's internal helpers, called by their own names.
using namespace quellmoor::math;

namespace {

// Rows 0 to 2 of a matrix under removal; row 3 reaches neither a measurement nor the diagonal.
struct LinearRows {
    Row r[3];
};

// UnRotateMatrix on rows 0 to 2, the angle dropped; no change for an id that names no axis.
LinearRows removed(const LinearRows& X, MatrixRotationEulerID id) {
    if (!namesAxis(id)) return X;
    float discarded;
    const AxisTurn removal = removalOf({X.r[0], X.r[2]}, id, discarded);
    return {{turned(X.r[0], removal), turned(X.r[1], removal), turned(X.r[2], removal)}};
}

// Single-precision tests that fail when either side is NaN.
bool diagonalWithin(const LinearRows& X, float tolerance) {
    return tolerance >= std::fabs(1.0f - laneOf<0>(X.r[0])) &&
           tolerance >= std::fabs(1.0f - laneOf<1>(X.r[1])) &&
           tolerance >= std::fabs(1.0f - laneOf<2>(X.r[2]));
}

void writeM34(const Row (&X)[4], float (&m)[3][4]) {
    for (int c = 0; c < 4; ++c) {
        m[0][c] = laneOf<0>(X[c]);
        m[1][c] = laneOf<1>(X[c]);
        m[2][c] = laneOf<2>(X[c]);
    }
}

}  // namespace

namespace {

// Any order, on the full products row by row; out of line, so that the closed form's path keeps
// its constants as operands.
[[gnu::noinline]] void composeInOrder(const float (&angles)[3], float x, float y, float z,
                                      float (&m)[3][4], const MatrixRotationEulerID (&order)[3]) {
    // All three sines and cosines at once; an entry naming no axis neither reads its angle nor
    // turns the rows.
    const SinesCosines turns = sinesCosines(makeRow(namesAxis(order[0]) ? angles[0] : 0.0f,
                                                    namesAxis(order[1]) ? angles[1] : 0.0f,
                                                    namesAxis(order[2]) ? angles[2] : 0.0f, 0.0f));
    const float s[3] = {laneOf<0>(turns.s), laneOf<1>(turns.s), laneOf<2>(turns.s)};
    const float c[3] = {laneOf<0>(turns.c), laneOf<1>(turns.c), laneOf<2>(turns.c)};

    Row X[4] = {makeRow(1, 0, 0, 0), makeRow(0, 1, 0, 0), makeRow(0, 0, 1, 0), makeRow(0, 0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        if (!namesAxis(order[i])) continue;
        const AxisTurn turn = axisTurn(order[i], s[i], c[i]);
        for (Row& row : X) row = turned(row, turn);
    }
    for (Row& row : X) row = translated(row, x, y, z);
    writeM34(X, m);
}

}  // namespace

void EulerXYZToM34(float (&angles)[3], const float& x, const float& y, const float& z,
                   float (&m)[3][4], MatrixRotationEulerID (&order)[3]) {
    // The order (Z, X, Y) in closed form: every entry names an axis, so the angles go to the
    // sines and cosines as they are.
    if (order[0] == EulerRotZ && order[1] == EulerRotX && order[2] == EulerRotY &&
        composeZXY(sinesCosines(makeRow(angles[0], angles[1], angles[2], 0.0f)), x, y, z, m))
        return;
    composeInOrder(angles, x, y, z, m, order);
}

namespace {

// The removals on plain floats (scalar_removals.h), for any order; false, with angles
// unwritten, for a matrix that the rows rule out.
bool decomposedOnFloats(float (&angles)[3], const float (&m)[3][4],
                        const MatrixRotationEulerID (&order)[3]) {
    ScalarRow r0 = row0Of(m), r2 = row2Of(m);
    // Whether the plain floats give the full product's bits: a bounded matrix, no zero input.
    bool floatPathHolds = true, first = true;
    float taken[3];
    for (int i = 2; i >= 0; --i) {
        if (!namesAxis(order[i])) continue;
        const ArcTangentInputs inputs = inputsAbout(r0, r2, order[i]);
        const ScalarMeasurement measurement = measured(inputs, order[i]);
        taken[i] = measurement.angle;
        floatPathHolds = nonZero(inputs) & floatPathHolds;
        if (first) floatPathHolds = bounded(m) & floatPathHolds;  // after the first arc tangent
        first = false;
        if (i == 0) break;  // the last removal leaves nothing to measure
        // Only the rows that a later measurement reads: Z reads row 0, X and Y row 2.
        bool readsRow0 = false, readsRow2 = false;
        for (int later = i - 1; later >= 0; --later) {
            if (!namesAxis(order[later])) continue;
            (order[later] == EulerRotZ ? readsRow0 : readsRow2) = true;
        }
        const ScalarTurn turn = scalarTurnOf(measurement.removal);
        if (readsRow0) turnRow(r0, order[i], turn.s, turn.c);
        if (readsRow2) turnRow(r2, order[i], turn.s, turn.c);
    }
    if (!floatPathHolds) return false;
    for (int i = 2; i >= 0; --i)
        if (namesAxis(order[i])) angles[i] = taken[i];
    return true;
}

// The removals on whole rows, as UnRotateMatrix makes them: for the matrices that the float path
// rules out. Out of line, off the float path.
[[gnu::noinline]] void decomposeOnRows(float (&angles)[3], const float (&m)[3][4],
                                       const MatrixRotationEulerID (&order)[3]) {
    MeasuredRows X = {xmmatrixRowOf(m, 0), xmmatrixRowOf(m, 2)};
    for (int i = 2; i >= 0; --i) {
        if (!namesAxis(order[i])) continue;
        if (i == 0) {  // the last removal leaves nothing to measure
            angles[0] = measure(X, order[0]).angle;
            break;
        }
        const AxisTurn removal = removalOf(X, order[i], angles[i]);
        X = {turned(X.r0, removal), turned(X.r2, removal)};
    }
}

void copyTranslation(float& x, float& y, float& z, const float (&m)[3][4]) {
    x = m[0][3];
    y = m[1][3];
    z = m[2][3];
}

// M34ToEulerXYZ for one order of three distinct axes, known to the compiler (ordered_removals.h).
// Out of line, each order a function of its own: inlined together, the chains would outgrow the
// compiler's budget and leave the arc tangents behind calls.
template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
[[gnu::noinline]] void decomposeInOrder(float (&angles)[3], float& x, float& y, float& z,
                                        const float (&m)[3][4],
                                        const MatrixRotationEulerID (&order)[3]) {
    const OrderedAngles taken = removedInOrder<First, Second, Third, ArcTangents::runtime>(m);
    if (taken.floatPathHolds) {
        angles[0] = taken.angle[0];
        angles[1] = taken.angle[1];
        angles[2] = taken.angle[2];
    } else {
        decomposeOnRows(angles, m, order);
    }
    copyTranslation(x, y, z, m);
}

// M34ToEulerXYZ for an order with an axis repeated or an entry naming none; out of line, so that
// the dispatch to the chains of the other orders needs no frame.
[[gnu::noinline]] void decomposeInAnyOrder(float (&angles)[3], float& x, float& y, float& z,
                                           const float (&m)[3][4],
                                           const MatrixRotationEulerID (&order)[3]) {
    if (!decomposedOnFloats(angles, m, order)) decomposeOnRows(angles, m, order);
    copyTranslation(x, y, z, m);
}

// One number for an order whose entries all name an axis.
constexpr int orderKey(MatrixRotationEulerID first, MatrixRotationEulerID second,
                       MatrixRotationEulerID third) {
    return first * 9 + second * 3 + third;
}

}  // namespace

void M34ToEulerXYZ(float (&angles)[3], float& x, float& y, float& z, const float (&m)[3][4],
                   MatrixRotationEulerID (&order)[3]) {
    // Three distinct axes: each order its own chain, reached by one jump.
    if (namesAxis(order[0]) && namesAxis(order[1]) && namesAxis(order[2])) {
        switch (orderKey(order[0], order[1], order[2])) {
            case orderKey(EulerRotZ, EulerRotX, EulerRotY):
                // Y, X and Z removed as yaw-pitch-roll removes them: its path, the same bits.
                return M34ToYPRXYZ(angles[2], angles[1], angles[0], x, y, z, m);
            case orderKey(EulerRotX, EulerRotY, EulerRotZ):
                return decomposeInOrder<EulerRotX, EulerRotY, EulerRotZ>(angles, x, y, z, m, order);
            case orderKey(EulerRotX, EulerRotZ, EulerRotY):
                return decomposeInOrder<EulerRotX, EulerRotZ, EulerRotY>(angles, x, y, z, m, order);
            case orderKey(EulerRotY, EulerRotX, EulerRotZ):
                return decomposeInOrder<EulerRotY, EulerRotX, EulerRotZ>(angles, x, y, z, m, order);
            case orderKey(EulerRotY, EulerRotZ, EulerRotX):
                return decomposeInOrder<EulerRotY, EulerRotZ, EulerRotX>(angles, x, y, z, m, order);
            case orderKey(EulerRotZ, EulerRotY, EulerRotX):
                return decomposeInOrder<EulerRotZ, EulerRotY, EulerRotX>(angles, x, y, z, m, order);
            default:
                break;  // an axis repeated
        }
    }
    decomposeInAnyOrder(angles, x, y, z, m, order);
}

// The 24 candidates, the ordered triples of distinct values 0..3, come in lexicographic order
// from three nested loops; a candidate shares its first removals with its neighbours, and
// removals are deterministic, so each prefix is removed once.
void IdentifyM34(const float (&m)[3][4], MatrixRotationEulerID (&order)[3],
                 MatrixRotationAxisID (&)[3], float tolerance) {
    const LinearRows X = {{xmmatrixRowOf(m, 0), xmmatrixRowOf(m, 1), xmmatrixRowOf(m, 2)}};
    for (int i = 0; i < 4; ++i) {
        const auto first = static_cast<MatrixRotationEulerID>(i);
        const LinearRows afterFirst = removed(X, first);
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            const auto second = static_cast<MatrixRotationEulerID>(j);
            const LinearRows afterSecond = removed(afterFirst, second);
            for (int k = 0; k < 4; ++k) {
                if (k == i || k == j) continue;
                const auto third = static_cast<MatrixRotationEulerID>(k);
                if (diagonalWithin(removed(afterSecond, third), tolerance)) {
                    order[0] = first;
                    order[1] = second;
                    order[2] = third;
                    return;
                }
            }
        }
    }
}
