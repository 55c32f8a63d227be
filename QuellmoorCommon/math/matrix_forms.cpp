// Conversions between M34 and XMMATRIX: a transpose, copied bit for bit.
#include <QuellmoorCommon/math/Transform.h>

#include "detail/matrix_elements.h"

// The transform math's internal helpers, called by their own names.
using namespace quellmoor::math;

DirectX::XMMATRIX M34ToXMMATRIX(const float (&m)[3][4]) {
    MatrixElements X;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) std::memcpy(&X.e[c][r], &m[r][c], sizeof(float));
    }
    X.e[0][3] = 0.0f;
    X.e[1][3] = 0.0f;
    X.e[2][3] = 0.0f;
    X.e[3][3] = 1.0f;
    return matrixOf(X);
}

void XMMATRIXToM34(const DirectX::XMMATRIX& X, float (&m)[3][4]) {
    const MatrixElements elements = elementsOf(X);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) std::memcpy(&m[r][c], &elements.e[c][r], sizeof(float));
    }
}
