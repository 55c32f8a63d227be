// qmtool demo: a short tour of every service.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "commands.h"
#include "json_writer.h"

namespace qmtool {

void addDemoCommand(CLI::App& app) {
    auto json = std::make_shared<bool>(false);
    auto* demo = app.add_subcommand("demo", "a short tour of the library");
    demo->add_flag("--json", *json, "what the tour found, machine-readable");
    demo->callback([json] {
        if (!*json) {
            runMathDemo(std::cout, nullptr);
            runProfileDemo(std::cout, nullptr);
            runSharedMemoryDemo(std::cout, nullptr);
            return;
        }
        JsonObject math, profile, sharedMemory;
        runMathDemo(std::cout, &math);
        runProfileDemo(std::cout, &profile);
        runSharedMemoryDemo(std::cout, &sharedMemory);
        std::cout << JsonObject()
                         .add("math", math.str())
                         .add("profile", profile.str())
                         .add("shared_memory", sharedMemory.str())
                         .str()
                  << '\n';
    });
}

}  // namespace qmtool
