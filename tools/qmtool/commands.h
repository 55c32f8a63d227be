// The subcommands of qmtool, each group registered on the application by its own file.
#pragma once

#include <ostream>

namespace CLI {
class App;
}

namespace qmtool {

class JsonObject;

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

// The parts of the demo, one per service: each tells what it does on out, or, given a JSON
// object, adds what it found to that instead. The profiler's part saves from a folder of its
// own, which it removes when done unless keepFolder.
void runMathDemo(std::ostream& out, JsonObject* json);
void runProfileDemo(std::ostream& out, JsonObject* json, bool keepFolder);
void runSharedMemoryDemo(std::ostream& out, JsonObject* json);

}  // namespace qmtool
