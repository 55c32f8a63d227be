// qmtool demo: a short tour of every service.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"

namespace qmtool {

void addDemoCommand(CLI::App& app) {
    auto* demo = app.add_subcommand("demo", "a short tour of the library");
    demo->callback([] {
        runMathDemo(std::cout);
        runProfileDemo(std::cout);
        runSharedMemoryDemo(std::cout);
    });
}

}  // namespace qmtool
