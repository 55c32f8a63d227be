// Applying, measuring and removing one elementary rotation about a coordinate axis.
#include <QuellmoorCommon/math/Transform.h>

#include "axis_rotation.h"
#include "axis_turns.h"

#include <cstring>

namespace {

using quellmoor::math::AxisTurn;
using quellmoor::math::Row;

static_assert(sizeof(Row) == sizeof(DirectX::XMVECTOR), "a row is one XMVECTOR");

Row rowOf(const DirectX::XMMATRIX& M, int r) {
    Row row;
    std::memcpy(&row, &M.r[r], sizeof row);
    return row;
}

// M * R for the rotation of turn, row by row.
void turnMatrix(DirectX::XMMATRIX& M, const AxisTurn& turn) {
    for (int r = 0; r < 4; ++r) {
        const Row row = quellmoor::math::turned(rowOf(M, r), turn);
        std::memcpy(&M.r[r], &row, sizeof row);
    }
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
