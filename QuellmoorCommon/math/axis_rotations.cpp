// Applying, measuring and removing one elementary rotation about a coordinate axis.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/axis_ids.h"
#include "detail/axis_turns.h"

#include <cstring>

// The transform math's internal helpers, called by their own names.
using namespace quellmoor::math;

namespace {

static_assert(sizeof(Row) == sizeof(DirectX::XMVECTOR), "a row is one XMVECTOR");
static_assert(sizeof(Row[4]) == sizeof(DirectX::XMMATRIX), "four rows are one XMMATRIX");

// Row r of M, copied into a register.
Row loadRow(const DirectX::XMMATRIX& M, int r) {
    Row row;
    std::memcpy(&row, &M.r[r], sizeof row);
    return row;
}

// M * R for the rotation of turn.
void turnMatrix(DirectX::XMMATRIX& M, const AxisTurn& turn) {
    Row rows[4] = {loadRow(M, 0), loadRow(M, 1), loadRow(M, 2), loadRow(M, 3)};
    turnAll(rows, turn);
    std::memcpy(&M.r[0], &rows[0], sizeof rows);
}

}  // namespace

void RotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!namesAxis(id)) return;
    turnMatrix(M, turnAbout(id, angle));
}

void UnRotateMatrix(DirectX::XMMATRIX& M, MatrixRotationEulerID id, float& angle) {
    if (!namesAxis(id)) return;
    turnMatrix(M, removalOf({loadRow(M, 0), loadRow(M, 2)}, id, angle));
}
