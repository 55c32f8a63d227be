// M34ToEulerXYZ's single calls in one order, as independent calls and as calls that wait for the
// one before: the rows of (Z, X, Y) and of every other order time the same loops.
#pragma once

#include <QuellmoorCommon/math/Transform.h>
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_inputs.h"
#include "bench_loops.h"

namespace quellmoor::bench {

template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
void libraryInOrder(benchmark::State& state) {
    const auto& in = poses();
    MatrixRotationEulerID order[3] = {First, Second, Third};
    float angles[3], x, y, z;
    rowLoop(state, [&](std::size_t i) {
        M34ToEulerXYZ(angles, x, y, z, in[i].m, order);
        benchmark::DoNotOptimize(angles);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(z);
    });
}

template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
void libraryInOrderDependent(benchmark::State& state) {
    const auto& in = poses();
    MatrixRotationEulerID order[3] = {First, Second, Third};
    float angles[3], x, y, z;
    rowLoop(state, [&](std::size_t i) {
        M34ToEulerXYZ(angles, x, y, z, in[i].m, order);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(z);
        return angles[0];
    });
}

}  // namespace quellmoor::bench
