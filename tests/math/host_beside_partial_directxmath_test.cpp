// A Windows host beside MinGW-w64's own directxmath.h (the XMFLOAT types only): the library's
// headers add what that header lacks and clash with nothing, in either include order.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "bit_patterns.h"
#include "host_partial_directxmath.h"

namespace {

using quellmoor::test::bitsOf;
using quellmoor::test::PartialHostResult;

const float kConverted[3][4] = {{1, 2, 3, 4}, {5, -0.0f, 7, 8}, {9, 10, 11, 12}};

// The same conversion where the partial header comes first and where the library does.
std::array<PartialHostResult, 2> convertedInEitherOrder() {
    return {quellmoor::test::convertWherePartialDirectXMathComesFirst(kConverted),
            quellmoor::test::convertWhereTheLibraryComesFirst(kConverted)};
}

TEST(HostBesidePartialDirectXMath, QuaternionIsTheHeadersXMFLOAT4InEitherOrder) {
    const std::array<PartialHostResult, 2> results = convertedInEitherOrder();
    for (const PartialHostResult& result : results) {
        EXPECT_EQ(result.quaternion[0], 0.0f);
        EXPECT_NEAR(result.quaternion[1], std::sin(0.5f), 1e-6f);
        EXPECT_EQ(result.quaternion[2], 0.0f);
        EXPECT_NEAR(result.quaternion[3], std::cos(0.5f), 1e-6f);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bitsOf(results[0].quaternion[i]), bitsOf(results[1].quaternion[i]));
}

TEST(HostBesidePartialDirectXMath, ConversionsRoundTripInEitherOrder) {
    for (const PartialHostResult& result : convertedInEitherOrder()) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(bitsOf(result.roundTrip[r][c]), bitsOf(kConverted[r][c]));
    }
}

}  // namespace
