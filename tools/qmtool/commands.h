// The subcommands of qmtool, each group registered on the application by its own file.
#pragma once

#include <ostream>

namespace CLI {
class App;
}

namespace qmtool {

// euler, ypr, identify, quat
void addMathCommands(CLI::App& app);

// clock: the frequency, base ticks, ticks now and seconds since the base
void addClockCommand(CLI::App& app);

// profile summary: statistics per scope name of a profile report
void addProfileCommand(CLI::App& app);

// shm read, write, watch, remove: a guarded peer and inspector for shared memory blocks
void addShmCommands(CLI::App& app);

// demo: runs each service's part of the tour in turn
void addDemoCommand(CLI::App& app);

// The parts of the demo, one per service.
void runMathDemo(std::ostream& out);
void runProfileDemo(std::ostream& out);
void runSharedMemoryDemo(std::ostream& out);

}  // namespace qmtool
