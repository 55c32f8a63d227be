// Element access to an XMMATRIX through its object representation, whatever XMVECTOR is.
#pragma once

#include <QuellmoorCommon/math/detail/DirectXMathLayer.h>

#include <cstring>

namespace quellmoor::math {

// X[r][c]: row r = 0..3, component c = x, y, z, w.
struct MatrixElements {
    float e[4][4];
};

static_assert(sizeof(DirectX::XMMATRIX) == sizeof(MatrixElements), "XMMATRIX holds 16 floats");

inline MatrixElements elementsOf(const DirectX::XMMATRIX& X) {
    MatrixElements elements;
    std::memcpy(&elements, &X, sizeof elements);
    return elements;
}

inline DirectX::XMMATRIX matrixOf(const MatrixElements& elements) {
    DirectX::XMMATRIX X;
    std::memcpy(&X, &elements, sizeof X);
    return X;
}

}  // namespace quellmoor::math
