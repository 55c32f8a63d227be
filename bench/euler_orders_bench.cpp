// M34ToEulerXYZ's single calls in the orders of three distinct axes other than (Z, X, Y), each
// against its own chain (replica_chain.h), independent calls and calls that wait for the one
// before. Each chain is checked in its setup to give the library's bits on the inputs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_inputs.h"
#include "bench_loops.h"
#include "euler_order_loops.h"
#include "replica_chain.h"

namespace {

using namespace quellmoor::bench;

// Aborts unless the chain gives M34ToEulerXYZ's angles on every input: a floor with other bits
// is no floor.
template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
void checkChain(const char* name) {
    MatrixRotationEulerID order[3] = {First, Second, Third};
    for (const Pose& pose : poses()) {
        float angles[3], x, y, z;
        M34ToEulerXYZ(angles, x, y, z, pose.m, order);
        const OrderAngles chain = orderChain<First, Second, Third>(pose.m);
        if (std::memcmp(angles, chain.angle, sizeof angles) == 0) continue;
        std::fprintf(stderr,
                     "the chain of the order %s gives other bits than M34ToEulerXYZ: "
                     "no floor\n",
                     name);
        std::abort();
    }
}

template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
void chainInOrder(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const OrderAngles a = orderChain<First, Second, Third>(in[i].m);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(&in[i].m[0][3]);
    });
}

template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
void chainInOrderDependent(benchmark::State& state) {
    const auto& in = poses();
    rowLoop(state, [&](std::size_t i) {
        const OrderAngles a = orderChain<First, Second, Third>(in[i].m);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(&in[i].m[0][3]);
        return a.angle[0];
    });
}

// The four benchmarks of one order, named by it ("M34ToEulerXYZ_order/XYZ"), the chain checked
// before any runs.
template <MatrixRotationEulerID First, MatrixRotationEulerID Second, MatrixRotationEulerID Third>
bool registerOrder(const char* name) {
    const std::string order = std::string("/") + name;
    const auto checked = [name](void (*row)(benchmark::State&)) {
        return [name, row](benchmark::State& state) {
            checkChain<First, Second, Third>(name);
            row(state);
        };
    };
    benchmark::RegisterBenchmark(("M34ToEulerXYZ_order" + order).c_str(),
                                 libraryInOrder<First, Second, Third>);
    benchmark::RegisterBenchmark(("M34ToEulerXYZ_order_dependent" + order).c_str(),
                                 libraryInOrderDependent<First, Second, Third>);
    benchmark::RegisterBenchmark(("Decomposition_order_chain" + order).c_str(),
                                 checked(chainInOrder<First, Second, Third>));
    benchmark::RegisterBenchmark(("Decomposition_order_chain_dependent" + order).c_str(),
                                 checked(chainInOrderDependent<First, Second, Third>));
    return true;
}

const bool kOrdersRegistered = registerOrder<EulerRotX, EulerRotY, EulerRotZ>("XYZ") &&
                               registerOrder<EulerRotX, EulerRotZ, EulerRotY>("XZY") &&
                               registerOrder<EulerRotY, EulerRotX, EulerRotZ>("YXZ") &&
                               registerOrder<EulerRotY, EulerRotZ, EulerRotX>("YZX") &&
                               registerOrder<EulerRotZ, EulerRotY, EulerRotX>("ZYX");

}  // namespace
