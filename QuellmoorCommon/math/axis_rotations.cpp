// Applying, measuring and removing one elementary rotation about a coordinate axis.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/axis_rotation.h"
#include "detail/axis_turns.h"

#include <cstring>

namespace {

using quellmoor::math::AxisTurn;
using quellmoor::math::Row;

static_assert(sizeof(Row) == sizeof(DirectX::XMVECTOR), "a row is one XMVECTOR");
static_assert(sizeof(Row[4]) == sizeof(DirectX::XMMATRIX), "four rows are one XMMATRIX");

Row rowOf(const DirectX::XMMATRIX& M, int r) {
    Row row;
    std::memcpy(&row, &M.r[r], sizeof row);
    return row;
}

// M * R for the rotation of turn.
void turnMatrix(DirectX::XMMATRIX& M, const AxisTurn& turn) {
    Row rows[4] = {rowOf(M, 0), rowOf(M, 1), rowOf(M, 2), rowOf(M, 3)};
    quellmoor::math::turnAll(rows, turn);
    std::memcpy(&M.r[0], &rows[0], sizeof rows);
}

}  // namespace

void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!quellmoor::math::namesAxis(id)) return;
    turnMatrix(M, quellmoor::math::turnAbout(id, angle));
}

void UnRotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!quellmoor::math::namesAxis(id)) return;
    turnMatrix(M, quellmoor::math::removalOf({rowOf(M, 0), rowOf(M, 2)}, id, angle));
}
