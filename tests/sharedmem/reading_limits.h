// How long the peer checks read beside a worker, shared by the tests and their peer: a count that
// ends a healthy run, and a time no healthy run comes near, so a slow or busy machine still passes.
#pragma once

#include <chrono>

namespace shmtest {

constexpr long kStarvationReads = 10;
constexpr std::chrono::seconds kReadingTime{30};

}  // namespace shmtest
