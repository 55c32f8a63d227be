// The fixed path of the profile report: one implementation per platform, chosen by CMake.
#pragma once

namespace quellmoor {

const char* reportPath();

}  // namespace quellmoor
